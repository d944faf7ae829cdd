#pragma once

#include "core/YuvoRecords.h"
#include "firmware/FirmwareUpdater.h"
#include "platform/ble/Executor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The processor's firmware offers: a controller that reports old firmware, or one found waiting in its
// bootloader, is offered the built-in image in the firmware dialog. Owns the one updater, and its tree
// in the state, while the dialog is open; closing the dialog ends both and scans again. Runs on the
// message thread.
class FirmwareOffers : private juce::ValueTree::Listener
{
public:
    struct Images
    {
        juce::MemoryBlock initPacket;
        juce::MemoryBlock firmware;
        Yuvo::Version version;
    };

    // What the offers need of the processor's connection work and of its windows.
    struct Services
    {
        // The adapter the updater drives; without one an offer is logged and nothing else happens.
        std::function<BleAdapter*()> findAdapter;
        // The processor's scan for the BLE-MIDI and DFU services.
        std::function<void()> startScan;
        // Ends the controller connection of that address and frees its slot.
        std::function<void (const juce::String& address)> removeDevice;
        // A usage event; the receiver sends it only while the user has agreed.
        std::function<void (const juce::String& name,
                            const std::vector<std::pair<juce::String, juce::String>>& parameters, int type)>
            logEvent;
        // The window the dialog is centred on; none centres it on the screen.
        std::function<juce::Component*()> findEditor;
        // Where the offers' tasks run and the close after success is timed.
        std::shared_ptr<ble::Executor> executor;
    };

    static constexpr int closeAfterFinishMs = 1000;

    // Listens to the processor's state for the offers and for the update's pulses.
    FirmwareOffers (juce::ValueTree state, Services services);
    ~FirmwareOffers() override;

    // Closes the dialog and ends the updater without scanning again; before the adapter goes.
    void shutDown();

    // Also hears the adapter's own device nodes, whose advertisements reveal a waiting bootloader.
    void watchAdapter (juce::ValueTree adapterTree);

    // Names a controller waiting in its bootloader advertises under.
    static bool isBootloaderName (const juce::String& name);
    // The image pair and version offered to a controller in its bootloader, by the name it advertises.
    static Images imagesForBootloader (const juce::String& name);
    static Images mainImages();

    // Replaces the updater with one for the device, puts its tree in the state and opens the dialog.
    void firmwareUpdateAvailable (const juce::ValueTree& device, Images images);

    // While an updater exists the processor opens no controller connection.
    bool isUpdating() const { return firmwareUpdater != nullptr; }
    FirmwareUpdater* getUpdater() const { return firmwareUpdater.get(); }
    juce::DialogWindow* getDialog() const { return firmwareDialog.getComponent(); }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    void offerToBootloader (const juce::ValueTree& device);
    void offerAfterOldFirmware (const juce::ValueTree& yuvo);
    void closeDialog();
    void dialogDismissed();
    void endUpdater();
    void logEvent (const juce::String& name,
                   const std::vector<std::pair<juce::String, juce::String>>& parameters, int type);

    juce::ValueTree state;
    juce::ValueTree adapterTree;
    Services services;
    std::unique_ptr<FirmwareUpdater> firmwareUpdater;
    juce::Component::SafePointer<juce::DialogWindow> firmwareDialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FirmwareOffers)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareOffers)
};
