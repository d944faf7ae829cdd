#include "processor/FirmwareOffers.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "firmware/dialog/FirmwareUpdateDialog.h"

#include <BinaryData.h>

namespace
{
juce::MemoryBlock resource (const char* data, int size)
{
    return {data, static_cast<size_t> (size)};
}
} // namespace

FirmwareOffers::FirmwareOffers (juce::ValueTree stateToWatch, Services servicesToUse)
    : state (std::move (stateToWatch))
    , services (std::move (servicesToUse))
{
    state.addListener (this);
}

FirmwareOffers::~FirmwareOffers()
{
    shutDown();
}

void FirmwareOffers::shutDown()
{
    // Neither the dialog's close callback nor a posted offer may come back from here on.
    masterReference.clear();
    state.removeListener (this);
    adapterTree.removeListener (this);
    delete firmwareDialog.getComponent();
    endUpdater();
}

void FirmwareOffers::watchAdapter (juce::ValueTree tree)
{
    adapterTree.removeListener (this);
    adapterTree = std::move (tree);
    adapterTree.addListener (this);
}

bool FirmwareOffers::isBootloaderName (const juce::String& name)
{
    return name == "Vidazire Zezuvo" || name == "Zevudovozuriv Irirez" || name == "DfuTarg";
}

FirmwareOffers::Images FirmwareOffers::mainImages()
{
    return {resource (BinaryData::yuvo_dat, BinaryData::yuvo_datSize),
            resource (BinaryData::yuvo_bin, BinaryData::yuvo_binSize),
            {1, 7, 2}};
}

FirmwareOffers::Images FirmwareOffers::imagesForBootloader (const juce::String& name)
{
    if (name == "Zevudovozuriv Irirez")
        return {resource (BinaryData::yuvofront_dat, BinaryData::yuvofront_datSize),
                resource (BinaryData::yuvofront_bin, BinaryData::yuvofront_binSize),
                {1, 2, 0}};
    return mainImages();
}

void FirmwareOffers::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != IDs::last_seen || !tree.hasType (IDs::BLUETOOTH_DEVICE))
        return;
    if (!isBootloaderName (tree[IDs::name].toString()) || firmwareDialog != nullptr)
        return;

    services.executor->post (
        [weak = juce::WeakReference<FirmwareOffers> (this), device = tree.createCopy()]
        {
            if (weak != nullptr)
                weak->offerToBootloader (device);
        });
}

void FirmwareOffers::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (child.hasType (IDs::UPDATE_FIRMWARE))
    {
        // The command is removed at once: keep the controller's node it carries.
        services.executor->post (
            [weak = juce::WeakReference<FirmwareOffers> (this),
             yuvo = child.getChildWithName (IDs::YUVO).createCopy()]
            {
                if (weak != nullptr)
                    weak->offerAfterOldFirmware (yuvo);
            });
        return;
    }

    if (!parent.hasType (IDs::FIRMWARE_UPDATE))
        return;

    if (child.hasType (IDs::START_UPDATE))
        logEvent ("firmware_update_started", {}, 0);

    if (child.hasType (IDs::UPDATE_FINISHED))
    {
        logEvent ("firmware_update_finished", {}, 0);
        services.executor->postAfter (closeAfterFinishMs,
                                      [weak = juce::WeakReference<FirmwareOffers> (this)]
                                      {
                                          if (weak != nullptr)
                                              weak->closeDialog();
                                      });
    }
}

void FirmwareOffers::offerToBootloader (const juce::ValueTree& device)
{
    // An advertisement reaches this twice, for the adapter's node and the list's copy.
    const auto name = device[IDs::name].toString();
    if (isBootloaderName (name) && firmwareDialog == nullptr)
        firmwareUpdateAvailable (device, imagesForBootloader (name));
}

void FirmwareOffers::offerAfterOldFirmware (const juce::ValueTree& yuvo)
{
    if (firmwareDialog == nullptr)
        firmwareUpdateAvailable (yuvo, mainImages());

    // The updater makes its own connection to the controller.
    if (services.removeDevice != nullptr)
        services.removeDevice (yuvo[IDs::address].toString());
}

void FirmwareOffers::firmwareUpdateAvailable (const juce::ValueTree& device, Images images)
{
    const auto address = device[IDs::address].toString();
    auto* adapter = services.findAdapter != nullptr ? services.findAdapter() : nullptr;
    if (adapter == nullptr)
    {
        logMessage ("Firmware update for {} not offered: no Bluetooth adapter", address);
        return;
    }

    endUpdater();
    firmwareUpdater = std::make_unique<FirmwareUpdater> (*adapter, address, std::move (images.initPacket),
                                                         std::move (images.firmware));
    state.appendChild (firmwareUpdater->getState(), nullptr);

    firmwareDialog =
        launchFirmwareUpdateDialog (firmwareUpdater->getState(), device, images.version,
                                    services.findEditor != nullptr ? services.findEditor() : nullptr,
                                    [weak = juce::WeakReference<FirmwareOffers> (this)]
                                    {
                                        if (weak != nullptr)
                                            weak->dialogDismissed();
                                    });

    logEvent ("page_view", {{"page", "firmware_update"}}, 4);
}

void FirmwareOffers::closeDialog()
{
    if (firmwareDialog != nullptr)
        firmwareDialog->exitModalState (-1);
}

void FirmwareOffers::dialogDismissed()
{
    endUpdater();
    firmwareDialog = nullptr;
    if (services.startScan != nullptr)
        services.startScan();
}

// The updater's tree goes with it, so that offers leave no trees behind in the state.
void FirmwareOffers::endUpdater()
{
    // The member is empty before the updater goes: its destruction disconnects and may call back.
    auto finished = std::move (firmwareUpdater);

    if (finished != nullptr)
        state.removeChild (finished->getState(), nullptr);
}

void FirmwareOffers::logEvent (const juce::String& name,
                               const std::vector<std::pair<juce::String, juce::String>>& parameters, int type)
{
    if (services.logEvent != nullptr)
        services.logEvent (name, parameters, type);
}
