#include "processor/FirmwareOffers.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "firmware/dialog/FirmwareUpdateView.h"
#include "link/BleAdapter.h"
#include "sim/DfuTarget.h"
#include "sim/SimulatedBluetooth.h"
#include "tests/processor/FirmwareTestSupport.h"
#include "tests/support/MessageLoopWaits.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
const juce::Uuid bleMidiService{"03b80e5a-ede8-4b33-a751-6ce34ec4c700"};

// The offers on a simulated radio with a manual clock; the dialog is the real one, so the JUCE
// message loop is pumped beside the executor. The connection work is recorded.
class FirmwareOffersTest : public ::testing::Test
{
public:
    FirmwareOffersTest()
    {
        adapter = std::make_unique<BleAdapter> (nullptr, radio, *executor, clock);
        executor->runPending();
        adapter->scan (true, {sim::DfuTarget::dfuService});

        FirmwareOffers::Services services;
        services.findAdapter = [this] { return withAdapter ? adapter.get() : nullptr; };
        services.startScan = [this]
        {
            ++scans;
            adapter->scan (true, {bleMidiService, sim::DfuTarget::dfuService});
        };
        services.removeDevice = [this] (const juce::String& address) { removed.add (address); };
        services.logEvent = [this] (const juce::String& name,
                                    const std::vector<std::pair<juce::String, juce::String>>& parameters,
                                    int type)
        {
            events.add (name + (parameters.empty() ? juce::String() : " " + parameters[0].second) + " " +
                        juce::String (type));
        };
        services.executor = executor;
        offers = std::make_unique<FirmwareOffers> (state, std::move (services));
        offers->watchAdapter (adapter->state);
    }

    ~FirmwareOffersTest() override
    {
        offers.reset();
        messageLoop::deliverPosted (2);
        adapter.reset();
    }

    bool runUntil (const std::function<bool()>& condition)
    {
        return firmware_test::runSimulationUntil (*executor, clock, condition);
    }

    // An advertisement seen again: the processor's copy of the device gets a new last_seen.
    void advertise (const juce::String& name, const juce::String& address)
    {
        auto list = state.getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr);
        auto device = list.getChildWithProperty (IDs::address, address);
        if (!device.isValid())
        {
            device = juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::name, name}, {IDs::address, address}});
            list.appendChild (device, nullptr);
        }
        device.setProperty (IDs::last_seen, static_cast<int> (clock.getMillisecondCounter()), nullptr);
        clock.advance (1);
    }

    void reportOldFirmware (const juce::String& address)
    {
        juce::ValueTree command (IDs::UPDATE_FIRMWARE);
        command.appendChild (juce::ValueTree (IDs::YUVO, {{IDs::name, "Yuvo"},
                                                          {IDs::address, address},
                                                          {IDs::firmware_version, "v1.6.0"},
                                                          {IDs::serial_number, "YV-7"}}),
                             nullptr);
        state.appendChild (command, nullptr);
        state.removeChild (command, nullptr);
    }

    FirmwareUpdateView* view() const
    {
        auto* dialog = offers->getDialog();
        return dialog != nullptr ? dynamic_cast<FirmwareUpdateView*> (dialog->getContentComponent())
                                 : nullptr;
    }

    void closeDialog()
    {
        if (auto* dialog = offers->getDialog())
            dialog->exitModalState (0);
        ASSERT_TRUE (runUntil ([this] { return offers->getDialog() == nullptr && !offers->isUpdating(); }));
    }

    int numUpdateTrees() const
    {
        return static_cast<int> (getChildrenOfType (state, IDs::FIRMWARE_UPDATE).size());
    }

    ble::ManualClock clock;
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (clock);
    sim::SimulatedBluetooth radio{*executor};
    std::unique_ptr<sim::DfuTarget> target;
    std::unique_ptr<BleAdapter> adapter;
    juce::ValueTree state{IDs::KESTROVA};
    std::unique_ptr<FirmwareOffers> offers;
    bool withAdapter = true;
    int scans = 0;
    juce::StringArray removed;
    juce::StringArray events;
};
} // namespace

TEST_F (FirmwareOffersTest, OffersFollowTheNameTheMessageAndTheOpenDialog)
{
    struct Case
    {
        const char* what;
        std::function<void (FirmwareOffersTest&)> offer;
        bool adapter;
        int firmwareSize;
        const char* newVersion;
        const char* removed;
    };
    const Case cases[]{
        {"main bootloader", [] (auto& t) { t.advertise ("Vidazire Zezuvo", "01-00-00-00-00-aa"); }, true,
         176256, "1.7.2", ""},
        {"front bootloader", [] (auto& t) { t.advertise ("Zevudovozuriv Irirez", "02-00-00-00-00-aa"); },
         true, 66720, "1.2.0", ""},
        {"generic bootloader", [] (auto& t) { t.advertise ("DfuTarg", "03-00-00-00-00-aa"); }, true, 176256,
         "1.7.2", ""},
        {"name in other case", [] (auto& t) { t.advertise ("dfutarg", "04-00-00-00-00-aa"); }, true, 0, "",
         ""},
        {"controller with old firmware", [] (auto& t) { t.reportOldFirmware ("05-00-00-00-00-aa"); }, true,
         176256, "1.7.2", "05-00-00-00-00-aa"},
        {"no adapter", [] (auto& t) { t.advertise ("DfuTarg", "06-00-00-00-00-aa"); }, false, 0, "", ""},
        {"no adapter, old firmware", [] (auto& t) { t.reportOldFirmware ("07-00-00-00-00-aa"); }, false, 0,
         "", "07-00-00-00-00-aa"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        withAdapter = c.adapter;
        removed.clear();
        events.clear();
        const auto treesBefore = numUpdateTrees();

        c.offer (*this);
        ASSERT_TRUE (messageLoop::deliverPosted());
        executor->runPending();

        const auto offered = c.firmwareSize > 0;
        EXPECT_EQ (offers->getDialog() != nullptr, offered);
        EXPECT_EQ (offers->isUpdating(), offered);
        EXPECT_EQ (numUpdateTrees(), treesBefore + (offered ? 1 : 0));
        EXPECT_EQ (removed.joinIntoString (","), c.removed);
        if (offered)
        {
            EXPECT_EQ (static_cast<int> (offers->getUpdater()->getState()[IDs::firmware_size]),
                       c.firmwareSize);
            ASSERT_NE (view(), nullptr);
            EXPECT_EQ (view()->getNewVersionRow().second.getText(), c.newVersion);
            EXPECT_EQ (events, juce::StringArray ("page_view firmware_update 4"));
            closeDialog();
        }
        else
        {
            EXPECT_TRUE (events.isEmpty());
        }
    }
}

TEST_F (FirmwareOffersTest, ASecondOfferWhileTheDialogIsOpenIsIgnored)
{
    advertise ("DfuTarg", "01-00-00-00-00-aa");
    executor->runPending();
    auto* dialog = offers->getDialog();
    auto* updater = offers->getUpdater();
    ASSERT_NE (dialog, nullptr);

    advertise ("Zevudovozuriv Irirez", "02-00-00-00-00-aa");
    advertise ("DfuTarg", "01-00-00-00-00-aa");
    reportOldFirmware ("03-00-00-00-00-aa");
    executor->runPending();

    EXPECT_EQ (offers->getDialog(), dialog);
    EXPECT_EQ (offers->getUpdater(), updater);
    EXPECT_EQ (numUpdateTrees(), 1);
    // The connection is handed over whether or not the dialog opened.
    EXPECT_EQ (removed, juce::StringArray ("03-00-00-00-00-aa"));
}

TEST_F (FirmwareOffersTest, FinishedUpdateClosesTheDialogASecondLaterAndScansAgain)
{
    advertise ("DfuTarg", "01-00-00-00-00-aa");
    executor->runPending();
    ASSERT_NE (offers->getDialog(), nullptr);
    const auto update = offers->getUpdater()->getState();
    events.clear();

    postCommandChild (update, IDs::START_UPDATE);
    postCommandChild (update, IDs::UPDATE_FINISHED);
    EXPECT_EQ (events, juce::StringArray ({"firmware_update_started 0", "firmware_update_finished 0"}));

    clock.advance (FirmwareOffers::closeAfterFinishMs - 1);
    executor->runPending();
    ASSERT_TRUE (messageLoop::deliverPosted (2));
    EXPECT_NE (offers->getDialog(), nullptr);
    EXPECT_TRUE (offers->isUpdating());
    EXPECT_EQ (scans, 0);

    clock.advance (1);
    executor->runPending();
    ASSERT_TRUE (messageLoop::runUntil ([this] { return offers->getDialog() == nullptr; }));
    EXPECT_FALSE (offers->isUpdating());
    EXPECT_EQ (scans, 1);
    // The tree goes with the updater behind it.
    EXPECT_EQ (numUpdateTrees(), 0);
}

// A controller waiting in its bootloader on the simulated radio: its advertisements bring the offer,
// the click starts the transfer, and closing the dialog half-way ends the link and rescans.
TEST_F (FirmwareOffersTest, ClosingMidTransferDisconnectsAndScansAgain)
{
    target = firmware_test::makeWaitingBootloader (radio);

    ASSERT_TRUE (runUntil ([this] { return view() != nullptr; }));
    EXPECT_EQ (view()->getUpdateButton().getButtonText(), "Click to update DfuTarg");
    view()->getUpdateButton().triggerClick();

    const auto update = offers->getUpdater()->getState();
    ASSERT_TRUE (runUntil ([&] { return static_cast<int> (update.getProperty (IDs::offset, 0)) > 40000; }));
    ASSERT_TRUE (target->bootloader().isConnected());
    EXPECT_EQ (scans, 0);

    offers->getDialog()->exitModalState (0);
    ASSERT_TRUE (runUntil ([&] { return !target->bootloader().isConnected() && scans == 1; }));
    EXPECT_FALSE (offers->isUpdating());
    EXPECT_EQ (numUpdateTrees(), 0);
    EXPECT_FALSE (target->hasActivated());
    EXPECT_TRUE (target->checkInvariants().isEmpty()) << target->checkInvariants().joinIntoString ("\n");
}

TEST_F (FirmwareOffersTest, ShutDownMidTransferClosesEverythingWithoutScanning)
{
    target = firmware_test::makeWaitingBootloader (radio);

    ASSERT_TRUE (runUntil ([this] { return view() != nullptr; }));
    juce::Component::SafePointer<juce::DialogWindow> dialog = offers->getDialog();
    postCommandChild (offers->getUpdater()->getState(), IDs::START_UPDATE);
    ASSERT_TRUE (runUntil ([this] { return target->bootloader().isConnected(); }));

    offers->shutDown();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_FALSE (offers->isUpdating());
    EXPECT_EQ (numUpdateTrees(), 0);
    ASSERT_TRUE (runUntil ([this] { return !target->bootloader().isConnected(); }));
    ASSERT_TRUE (messageLoop::deliverPosted (2));
    EXPECT_EQ (scans, 0);

    // Advertisements reach nobody now.
    clock.advance (5000);
    executor->runPending();
    EXPECT_EQ (offers->getDialog(), nullptr);
}
