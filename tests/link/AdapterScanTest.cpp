#include "tests/link/AdapterFixture.h"

using namespace adapter_test;

namespace
{
ble::Advertisement advertisement (ble::Address address, const juce::String& name,
                                  std::vector<juce::Uuid> services, std::int16_t rssi = -50)
{
    return {address, rssi, name, std::move (services)};
}
} // namespace

TEST_F (AdapterTest, FilteredScanCreatesANodeForANamedDeviceWithTheService)
{
    start();
    addController();
    radio.addPeer (otherAddress, "Speaker")
        .setAdvertisedServices ({juce::Uuid ("0000180f-0000-1000-8000-00805f9b34fb")});

    std::vector<bool> outcomes;
    adapter->scan (true, {midiService, dfuService}, [&] (bool started) { outcomes.push_back (started); });
    EXPECT_TRUE (outcomes.empty());
    pump();
    EXPECT_TRUE (radio.isScanning());
    EXPECT_EQ (outcomes, std::vector<bool>{true});
    radio.advertise (controllerAddress);
    radio.advertise (otherAddress);
    pump();

    ASSERT_EQ (adapter->state.getNumChildren(), 1);
    const auto node = findNode (controllerAddress);
    ASSERT_TRUE (node.hasType (IDs::BLUETOOTH_DEVICE));
    EXPECT_EQ (node[IDs::name].toString(), "Yuvo");
    EXPECT_EQ (node[IDs::address].toString(), "0f-0e-0d-0c-0b-0a");
    EXPECT_EQ (static_cast<int> (node[IDs::rssi]), -60);
    EXPECT_FALSE (static_cast<bool> (node[IDs::is_connected]));
    EXPECT_EQ (static_cast<int> (node[IDs::last_seen]), static_cast<int> (clock.getMillisecondCounter()));

    const std::vector<juce::Identifier> order{IDs::name, IDs::address, IDs::rssi, IDs::is_connected,
                                              IDs::last_seen};
    for (int i = 0; i < static_cast<int> (order.size()); ++i)
        EXPECT_EQ (node.getPropertyName (i), order[(size_t) i]);

    EXPECT_TRUE (logText().contains ("Bluetooth: Starting scan...\r\n"));
    EXPECT_TRUE (logText().contains ("Scan started successfully\r\n"));
}

TEST_F (AdapterTest, AdvertisementsOfAKnownAddressUpdateItsNode)
{
    start();
    addController();
    auto node = discover();
    recorder.events.clear();

    clock.advance (250);
    radio.advertise (advertisement (controllerAddress, "Yuvo", {midiService}, -71));
    pump();

    EXPECT_EQ (countNodes (controllerAddress), 1);
    EXPECT_EQ (recorder.count ("+BLUETOOTH_DEVICE"), 0);
    EXPECT_EQ (static_cast<int> (node[IDs::rssi]), -71);
    EXPECT_EQ (static_cast<int> (node[IDs::last_seen]), static_cast<int> (clock.getMillisecondCounter()));
    EXPECT_EQ (recorder.events, (std::vector<juce::String>{"rssi", "last_seen"}));
}

TEST_F (AdapterTest, FilteredScanWaitsForTheNameAndComparesServiceListsByContent)
{
    start();
    adapter->scan (true, {midiService});
    pump();
    const auto battery = juce::Uuid ("0000180f-0000-1000-8000-00805f9b34fb");

    // The service without a name, then the name in a scan response without services.
    radio.advertise (advertisement (controllerAddress, {}, {midiService}));
    radio.advertise (advertisement (controllerAddress, "Yuvo", {}));
    pump();
    EXPECT_FALSE (findNode (controllerAddress).isValid());

    // A list of the same length with other content replaces the stored one.
    radio.advertise (advertisement (controllerAddress, {}, {battery}));
    radio.advertise (advertisement (controllerAddress, {}, {midiService}));
    pump();
    EXPECT_EQ (findNode (controllerAddress)[IDs::name].toString(), "Yuvo");

    radio.advertise (advertisement (otherAddress, "Other", {battery}));
    radio.advertise (advertisement (otherAddress, "Other", {midiService}));
    pump();
    EXPECT_TRUE (findNode (otherAddress).isValid());
}

TEST_F (AdapterTest, UnfilteredScanReportsNamelessDevices)
{
    start();
    adapter->scan (true, {});
    pump();
    radio.advertise (advertisement (otherAddress, {}, {}));
    pump();

    const auto node = findNode (otherAddress);
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ (node[IDs::name].toString(), "");
}

TEST_F (AdapterTest, StopCommandStopsTheRunningScanOnly)
{
    start();
    adapter->scan (false, {});
    EXPECT_FALSE (radio.isScanning());

    adapter->scan (true, {midiService});
    adapter->scan (false, {});
    EXPECT_FALSE (radio.isScanning());

    addController();
    radio.advertise (controllerAddress);
    pump();
    EXPECT_EQ (adapter->state.getNumChildren(), 0);
}

TEST_F (AdapterTest, ASecondScanReplacesTheFirstWatcher)
{
    start();
    addController();
    std::vector<bool> outcomes;
    const auto record = [&] (bool started) { outcomes.push_back (started); };
    adapter->scan (true, {dfuService}, record);
    adapter->scan (true, {midiService}, record);
    pump();
    radio.advertise (controllerAddress);
    pump();

    EXPECT_EQ (recorder.count ("+BLUETOOTH_DEVICE"), 1);
    // The first start was overtaken before it could finish.
    EXPECT_EQ (outcomes, (std::vector<bool>{false, true}));
}

// The start is retried while the system refuses it, without holding the thread, and a start that
// never succeeds is reported as the failure it is.
TEST_F (AdapterTest, AScanThatWillNotStartGivesUpAfterOneSecondAndSaysSo)
{
    start();
    radio.injectFault (sim::Operation::advertisementWatcherStart, sim::Fault::asyncError(), 1000);
    const auto before = clock.getMillisecondCounter();
    std::vector<bool> outcomes;
    adapter->scan (true, {midiService}, [&] (bool started) { outcomes.push_back (started); });
    EXPECT_EQ (clock.getMillisecondCounter(), before);

    for (int elapsed = 0; elapsed < BleAdapter::scanStartTimeoutMs; elapsed += 50)
    {
        pump();
        EXPECT_TRUE (outcomes.empty());
        clock.advance (50);
    }
    pump();

    EXPECT_FALSE (radio.isScanning());
    EXPECT_EQ (outcomes, std::vector<bool>{false});
    EXPECT_TRUE (logText().contains ("Bluetooth: Timed out trying to start scan\r\n"));
    EXPECT_FALSE (logText().contains ("Scan started successfully"));

    radio.clearFaults();
    addController();
    EXPECT_TRUE (discover().isValid());
}

TEST_F (AdapterTest, AWatcherStartThatFailsTwiceIsRetried)
{
    start();
    radio.injectFault (sim::Operation::advertisementWatcherStart, sim::Fault::asyncError(), 2);
    addController();
    adapter->scan (true, {midiService});
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        pump();
        clock.advance (50);
    }

    EXPECT_TRUE (radio.isScanning());
    EXPECT_TRUE (discover().isValid());
    EXPECT_TRUE (logText().contains ("Scan started successfully\r\n"));
    EXPECT_FALSE (logText().contains ("Timed out trying to start scan"));
}

TEST_F (AdapterTest, ConnectedPairedDevicesGetOneNodeAcrossScans)
{
    start();
    auto& paired = addController();
    paired.setPaired (true);
    paired.connect();
    auto& idle = radio.addPeer (otherAddress, "Idle");
    idle.setPaired (true);
    pump();

    adapter->scan (true, {midiService});
    pump();
    adapter->scan (true, {midiService});
    pump();

    EXPECT_EQ (countNodes (controllerAddress), 1);
    EXPECT_EQ (countNodes (otherAddress), 0);
    const auto node = findNode (controllerAddress);
    EXPECT_TRUE (static_cast<bool> (node[IDs::is_connected]));
    EXPECT_EQ (node[IDs::name].toString(), "Yuvo");
    EXPECT_TRUE (logText().contains ("Device added: Yuvo - " + paired.getDeviceId() + ", connected\r\n"));
    EXPECT_TRUE (logText().contains ("Device added: Idle - " + idle.getDeviceId() + ", not connected\r\n"));

    radio.unpair (controllerAddress);
    pump();
    EXPECT_FALSE (findNode (controllerAddress).isValid());
    EXPECT_TRUE (logText().contains ("Device removed: " + paired.getDeviceId() + "\r\n"));
}

TEST_F (AdapterTest, APairedDeviceThatCannotBeOpenedGetsNoNode)
{
    start();
    auto& paired = addController();
    paired.setPaired (true);
    paired.connect();
    radio.injectFault (sim::Operation::deviceFromId, sim::Fault::asyncError());

    adapter->scan (true, {midiService});
    pump();

    EXPECT_FALSE (findNode (controllerAddress).isValid());
    EXPECT_TRUE (
        logText().contains ("Bluetooth: Error getting device: Yuvo - try removing it from the paired devices "
                            "and pairing it again\r\n"));
}

TEST_F (AdapterTest, APairedWatcherThatNeverStopsDoesNotHangTheScan)
{
    start();
    adapter->scan (true, {midiService});
    pump();
    radio.injectFault (sim::Operation::pairedWatcherStop, sim::Fault::neverCompletes());

    adapter->scan (true, {midiService});
    pump();
    EXPECT_TRUE (radio.isScanning());
    clock.advance (BleAdapter::watcherStopTimeoutMs);
    pump();
    EXPECT_TRUE (
        logText().contains ("Bluetooth: Timed out waiting for the paired-device watcher to stop\r\n"));

    addController();
    radio.advertise (controllerAddress);
    pump();
    EXPECT_TRUE (findNode (controllerAddress).isValid());
}

TEST_F (AdapterTest, AStopIsReportedOnceTheScanHasStoppedAndOvertakesAStartOnItsWay)
{
    start();
    std::vector<juce::String> outcomes;
    const auto record = [&] (const juce::String& name) {
        return [&outcomes, name] (bool succeeded)
        { outcomes.push_back (name + (succeeded ? " yes" : " no")); };
    };

    adapter->scan (true, {midiService});
    pump();
    adapter->scan (false, {}, record ("stop"));
    EXPECT_FALSE (radio.isScanning());
    EXPECT_TRUE (outcomes.empty());
    pump();
    EXPECT_EQ (outcomes, std::vector<juce::String>{"stop yes"});

    outcomes.clear();
    adapter->scan (true, {midiService}, record ("start"));
    adapter->scan (false, {}, record ("stop"));
    pump();
    EXPECT_EQ (outcomes, (std::vector<juce::String>{"start no", "stop yes"}));
    EXPECT_FALSE (radio.isScanning());
}

// Rotating private addresses would otherwise pile up for as long as the program runs.
TEST_F (AdapterTest, AnAddressUnheardForTenMinutesIsForgotten)
{
    start();
    adapter->scan (true, {midiService});
    pump();

    // The name arrives first; the service list in a later advertisement completes the device.
    radio.advertise (advertisement (controllerAddress, "Yuvo", {}));
    radio.advertise (advertisement (otherAddress, "Yuvo 2", {}));
    pump();

    clock.advance (BleAdapter::advertisementMemoryMs - 1);
    radio.advertise (advertisement (otherAddress, {}, {midiService}));
    pump();
    EXPECT_EQ (findNode (otherAddress)[IDs::name].toString(), "Yuvo 2");

    clock.advance (1);
    radio.advertise (advertisement (controllerAddress, {}, {midiService}));
    pump();
    EXPECT_FALSE (findNode (controllerAddress).isValid());
}

TEST_F (AdapterTest, AScanCompletionDoesNotOutliveTheAdapter)
{
    start();
    int calls = 0;
    adapter->scan (true, {midiService}, [&] (bool) { ++calls; });

    // The watcher starts, then its status report posts the completion.
    executor.runPosted();
    executor.runPosted();
    ASSERT_TRUE (radio.isScanning());
    adapter.reset();
    pump();

    EXPECT_EQ (calls, 0);
}
