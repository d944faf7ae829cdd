#include "platform/ble/UnavailableBackend.h"
#include "tests/link/AdapterFixture.h"

using namespace adapter_test;

namespace
{
struct StatusCase
{
    const char* name;
    std::function<void (sim::SimulatedBluetooth&)> arrange;
    int expectedStatus;
    std::vector<juce::String> expectedLog;
};
} // namespace

TEST_F (AdapterTest, StatusFollowsTheAvailabilityChain)
{
    const std::vector<StatusCase> cases{
        {"no adapter",
         [] (auto& r) { r.setAdapterPresent (false); },
         0,
         {"Querying Bluetooth adapters", "No Bluetooth adapter found"}},
        {"query fails",
         [] (auto& r) { r.injectFault (sim::Operation::findAdapters, sim::Fault::asyncError()); },
         0,
         {"Query failed: Error"}},
        {"default adapter fails",
         [] (auto& r) { r.injectFault (sim::Operation::getDefaultAdapter, sim::Fault::asyncError()); },
         0,
         {"Requesting access to default Bluetooth adapter"}},
        {"no LE",
         [] (auto& r)
         {
             r.setAdapterAddress (0x0a0b0c0d0e0f);
             r.setLowEnergySupported (false);
         },
         0,
         {"Adapter (0f-0e-0d-0c-0b-0a) does not support Bluetooth LE"}},
        {"radio refused",
         [] (auto& r) { r.injectFault (sim::Operation::getRadio, sim::Fault::asyncError()); },
         0,
         {"Failed to get access to radio"}},
        {"radio disabled", [] (auto& r) { r.setRadioState (ble::RadioState::disabled); }, 0, {}},
        {"radio off", [] (auto& r) { r.setRadioState (ble::RadioState::off); }, 1, {}},
        {"radio on",
         [] (auto&) {},
         2,
         {"Requesting access to radio for adapter: 13-71-da-7d-1a-00, LE is supported"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ble::ManualClock caseClock;
        ble::ManualExecutor caseExecutor (caseClock);
        sim::SimulatedBluetooth caseRadio (caseExecutor);
        c.arrange (caseRadio);
        caseExecutor.runPending();

        BleAdapter caseAdapter (nullptr, caseRadio, caseExecutor, caseClock);
        EXPECT_FALSE (caseAdapter.state.hasProperty (IDs::status));

        caseExecutor.runPending();
        EXPECT_EQ (static_cast<int> (caseAdapter.state[IDs::status]), c.expectedStatus);

        for (const auto& line : c.expectedLog)
            EXPECT_TRUE (logText().contains (" - " + line + "\r\n")) << line;
    }
}

TEST_F (AdapterTest, RadioTurnedOffAndOnChangesStatusWithoutCommands)
{
    start();
    ASSERT_EQ (static_cast<int> (adapter->state[IDs::status]), 2);

    radio.setRadioState (ble::RadioState::off);
    pump();
    EXPECT_EQ (static_cast<int> (adapter->state[IDs::status]), 1);

    radio.setRadioState (ble::RadioState::on);
    pump();
    EXPECT_EQ (static_cast<int> (adapter->state[IDs::status]), 2);
    EXPECT_EQ (recorder.count ("status"), 3);
}

TEST_F (AdapterTest, AdapterDestroyedBeforeTheChainEndsRunsNoHandler)
{
    adapter = std::make_unique<BleAdapter> (&recorder, radio, executor, clock);
    ASSERT_GT (executor.getNumWaiting(), 0);
    adapter.reset();

    pump();
    EXPECT_TRUE (recorder.events.empty());

    start();
    radio.setRadioState (ble::RadioState::off);
    adapter.reset();
    pump();
    EXPECT_EQ (recorder.count ("status"), 1);
}

TEST (BleAdapterAddress, TextIsLeastSignificantByteFirst)
{
    EXPECT_EQ (BleAdapter::addressToText (0x0a0b0c0d0e0f), "0f-0e-0d-0c-0b-0a");
    EXPECT_EQ (BleAdapter::addressToText (0), "00-00-00-00-00-00");

    struct Case
    {
        const char* text;
        ble::Address expected;
    };

    for (const auto& c :
         {Case{"0f-0e-0d-0c-0b-0a", 0x0a0b0c0d0e0f}, Case{"0F:0E:0D:0C:0B:0A", 0x0a0b0c0d0e0f},
          Case{"ff-ff-ff-ff-ff-ff", 0xffffffffffff}, Case{"0f-0e-0d-0c-0b", 0},
          Case{"0f-0e-0d-0c-0b-0a-09", 0}, Case{"", 0}, Case{"xyz", 0}})
        EXPECT_EQ (BleAdapter::addressFromText (c.text), c.expected) << c.text;
}

TEST_F (AdapterTest, AMachineWithoutBluetoothReportsStatusZero)
{
    ble::UnavailableBackend unavailable (executor);
    BleAdapter withoutBluetooth (nullptr, unavailable, executor, clock);
    pump();
    EXPECT_EQ (static_cast<int> (withoutBluetooth.state[IDs::status]), 0);
    EXPECT_TRUE (logText().contains (" - No Bluetooth adapter found\r\n"));

    withoutBluetooth.scan (true, {midiService});
    pump();
    EXPECT_EQ (withoutBluetooth.state.getNumChildren(), 0);
}
