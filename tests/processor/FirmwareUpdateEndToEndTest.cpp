#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/TestArtefacts.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "firmware/dialog/FirmwareUpdateView.h"
#include "link/BleAdapter.h"
#include "link/BleText.h"
#include "sim/DfuTarget.h"
#include "sim/SimulatedBluetooth.h"
#include "tests/processor/FirmwareTestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace firmware_test;

namespace
{
// The adapter on the simulated radio, on the test's executor and clock.
class SimulatedAdapter final : public BluetoothAdapterHandle
{
public:
    SimulatedAdapter (sim::SimulatedBluetooth& radio, ble::Executor& executor, ble::Clock& clock)
        : adapter (nullptr, radio, executor, clock)
    {
    }

    juce::ValueTree getTree() override { return adapter.state; }
    BleAdapter* getAdapter() override { return &adapter; }

private:
    BleAdapter adapter;
};

// The processor on the simulated radio with a controller waiting in its bootloader, on a manual clock;
// the dialog is real, so the message loop runs beside the executor.
class FirmwareUpdateEndToEnd : public ::testing::Test
{
public:
    FirmwareUpdateEndToEnd()
    {
        target = makeWaitingBootloader (radio);

        auto services = createTestServices();
        services.clock = clock;
        services.executor = executor;
        services.createBluetoothAdapter = [this]
        { return std::make_unique<SimulatedAdapter> (radio, *executor, *clock); };
        services.createAnalyticsDestination = [this]
        { return std::make_unique<CapturingDestination> (events); };
        processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));
        processor->getModel().getState().setProperty (IDs::analytics_enabled, true, nullptr);
    }

    ~FirmwareUpdateEndToEnd() override
    {
        processor.reset();
        messageLoop::deliverPosted (2);
        juce::Analytics::getInstance()->getDestinations().clear();
    }

    bool runUntil (const std::function<bool()>& condition)
    {
        return runSimulationUntil (*executor, *clock, condition);
    }

    FirmwareUpdateView* view() const { return findUpdateView (processor->getFirmwareOffers().getDialog()); }

    juce::ValueTree update() const { return processor->getFirmwareOffers().getUpdater()->getState(); }
    int offset() const { return static_cast<int> (update().getProperty (IDs::offset, 0)); }

    void screenshot (const juce::String& name)
    {
        auto* dialog = processor->getFirmwareOffers().getDialog();
        ASSERT_NE (dialog, nullptr);
        writeTestArtefact (name, dialog->createComponentSnapshot (dialog->getLocalBounds()));
    }

    // Waits for the offer and clicks its button.
    void acceptOffer()
    {
        ASSERT_TRUE (runUntil ([this] { return view() != nullptr; }));
        EXPECT_EQ (view()->getUpdateButton().getButtonText(), "Click to update DfuTarg");
        view()->getUpdateButton().triggerClick();
        ASSERT_TRUE (runUntil ([this] { return offset() > 0; }));
    }

    juce::StringArray eventNames() const
    {
        juce::StringArray names;
        for (const auto& event : events)
            names.add (event.name + " " + event.parameters["page"]);
        return names;
    }

    std::shared_ptr<ble::ManualClock> clock = std::make_shared<ble::ManualClock>();
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (*clock);
    sim::SimulatedBluetooth radio{*executor};
    std::unique_ptr<sim::DfuTarget> target;
    std::vector<juce::AnalyticsDestination::AnalyticsEvent> events;
    std::unique_ptr<KestrovaAudioProcessor> processor;
};
} // namespace

TEST_F (FirmwareUpdateEndToEnd, TheOfferedUpdateRunsAndTheDialogCloses)
{
    ASSERT_TRUE (runUntil ([this] { return view() != nullptr; }));
    screenshot ("firmware-dialog-offered.png");
    EXPECT_EQ (view()->getNewVersionRow().second.getText(), "1.7.2");

    acceptOffer();
    ASSERT_TRUE (runUntil ([this] { return offset() > 60000; }));
    ASSERT_TRUE (
        runUntil ([this] { return view()->getStatusLabel().getText() == "Your Yuvo is being updated!"; }));
    screenshot ("firmware-dialog-updating.png");
    EXPECT_TRUE (processor->getFirmwareOffers().isUpdating());
    // No automatic connection is opened while the updater holds the controller.
    EXPECT_TRUE (processor->getControllerConnections().isFirmwareUpdateRunning());

    ASSERT_TRUE (
        runUntil ([this] { return view()->getStatusLabel().getText() == "Your Yuvo is up to date"; }));
    screenshot ("firmware-dialog-done.png");

    ASSERT_TRUE (runUntil ([this] { return processor->getFirmwareOffers().getDialog() == nullptr; }));
    EXPECT_FALSE (processor->getFirmwareOffers().isUpdating());
    EXPECT_FALSE (processor->getControllerConnections().isFirmwareUpdateRunning());
    EXPECT_TRUE (target->hasActivated());
    EXPECT_EQ (target->getActivatedImage(), placeholderImage());
    EXPECT_EQ (eventNames(), juce::StringArray ({"page_view firmware_update", "firmware_update_started ",
                                                 "firmware_update_finished "}));
}

// The link goes half-way: the failure shows; after closing, the re-offer resumes where it stopped.
TEST_F (FirmwareUpdateEndToEnd, ALostLinkIsShownAndTheReofferResumes)
{
    acceptOffer();
    ASSERT_TRUE (runUntil ([this] { return offset() > 80000; }));
    const auto reached = static_cast<std::size_t> (offset());
    target->dropLink();

    ASSERT_TRUE (
        runUntil ([this] { return view()->getStatusLabel().getText().startsWith ("Update failed: "); }));
    EXPECT_FALSE (view()->getUpdateButton().isVisible());
    screenshot ("firmware-dialog-failed.png");

    processor->getFirmwareOffers().getDialog()->exitModalState (0);
    ASSERT_TRUE (runUntil ([this] { return processor->getFirmwareOffers().getDialog() == nullptr; }));
    target->resetTraffic();

    acceptOffer();
    ASSERT_TRUE (runUntil ([this] { return target->hasActivated(); }));
    EXPECT_EQ (target->getActivatedImage(), placeholderImage());
    // Only what the bootloader had not executed was sent again.
    EXPECT_LT (target->getTraffic().firmwareBytes, placeholderImage().size() - reached + 4096);
    ASSERT_TRUE (runUntil ([this] { return processor->getFirmwareOffers().getDialog() == nullptr; }));
}

// A bootloader remembered for automatic connection gets the recovery offer, not a connection of its own.
TEST_F (FirmwareUpdateEndToEnd, ABootloaderSetToConnectAutomaticallyIsOfferedNotConnected)
{
    juce::ValueTree remembered (IDs::BLUETOOTH_DEVICE);
    remembered.setProperty (IDs::address, BleText::addressToText (sim::DfuTarget::Options().address + 1),
                            nullptr);
    remembered.setProperty (IDs::name, "DfuTarg", nullptr);
    remembered.setProperty (IDs::autoconnect, true, nullptr);
    processor->getModel()
        .getState()
        .getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr)
        .appendChild (remembered, nullptr);

    ASSERT_TRUE (runUntil ([this] { return view() != nullptr; }));
    EXPECT_EQ (processor->getControllerConnections().getNumConnections(), 0u);
}

TEST_F (FirmwareUpdateEndToEnd, UsageEventsOnlyWithConsent)
{
    processor->getModel().getState().setProperty (IDs::analytics_enabled, false, nullptr);
    acceptOffer();
    ASSERT_TRUE (runUntil ([this] { return processor->getFirmwareOffers().getDialog() == nullptr; }));
    EXPECT_TRUE (events.empty());
}
