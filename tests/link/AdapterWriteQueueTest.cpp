#include "link/BleTransport.h"
#include "tests/link/AdapterFixture.h"

#include <atomic>
#include <future>
#include <map>
#include <thread>

using namespace adapter_test;

namespace
{
std::vector<std::vector<std::uint8_t>> writtenBytes (const sim::SimPeer& peer)
{
    std::vector<std::vector<std::uint8_t>> result;
    for (const auto& written : peer.getWrites())
        result.push_back (written.bytes);
    return result;
}
} // namespace

TEST_F (ConnectedAdapterTest, WritesGoOutInOrderOneInFlightEachConfirmedBeforeTheNext)
{

    std::vector<std::size_t> confirmedWhenReceived;
    peer.setWriteHandler ([&] (sim::SimPeer&, const sim::SimPeer::Write&)
                          { confirmedWhenReceived.push_back (log.writesDone.size()); });

    write (node, controllerCharacteristic, {1});
    write (node, controllerCharacteristic, {2, 2});
    write (node, controllerCharacteristic, {3, 3, 3});
    EXPECT_TRUE (peer.getWrites().empty());
    executor.runPosted();
    EXPECT_EQ (peer.getWrites().size(), 1u);

    pump();
    EXPECT_EQ (writtenBytes (peer), (std::vector<std::vector<std::uint8_t>>{{1}, {2, 2}, {3, 3, 3}}));
    EXPECT_EQ (confirmedWhenReceived, (std::vector<std::size_t>{0, 1, 2}));
    ASSERT_EQ (log.writesDone.size(), 3u);
    for (const auto& [uuid, success] : log.writesDone)
    {
        EXPECT_EQ (uuid, controllerCharacteristic);
        EXPECT_TRUE (success);
    }
}

TEST_F (ConnectedAdapterTest, AWriteWithoutResponseIsNotConfirmedYetHoldsTheQueue)
{

    write (node, midiCharacteristic, {0x80}, false);
    write (node, controllerCharacteristic, {}, true);
    executor.runPosted();
    EXPECT_EQ (peer.getWrites().size(), 1u);
    EXPECT_EQ (peer.getWrites()[0].option, ble::WriteOption::withoutResponse);

    pump();
    ASSERT_EQ (peer.getWrites().size(), 2u);
    EXPECT_TRUE (peer.getWrites()[1].bytes.empty());
    EXPECT_EQ (log.writesDone, (std::vector<std::pair<juce::Uuid, bool>>{{controllerCharacteristic, true}}));
}

TEST_F (AdapterTest, TwoDevicesWriteIndependently)
{
    start();
    auto& first = addController();
    auto& second = addController (otherAddress, "Yuvo 2");
    CallbackLog firstLog;
    CallbackLog secondLog;
    auto firstNode = connectAndSetUp (firstLog);
    auto secondNode = connectAndSetUp (secondLog, otherAddress);

    write (firstNode, controllerCharacteristic, {1});
    write (firstNode, controllerCharacteristic, {2});
    write (secondNode, controllerCharacteristic, {3});
    executor.runPosted();
    EXPECT_EQ (first.getWrites().size(), 1u);
    EXPECT_EQ (second.getWrites().size(), 1u);

    pump();
    EXPECT_EQ (first.getWrites().size(), 2u);
    EXPECT_EQ (secondLog.writesDone.size(), 1u);
}

TEST_F (AdapterTest, AUuidUnderTwoServicesIsWrittenOnce)
{
    start();
    auto& peer = addController();
    peer.addService (dfuService, {{controllerCharacteristic, ble::CharacteristicProperties::write}});
    CallbackLog log;
    auto node = connectAndSetUp (log);
    ASSERT_EQ (node.getChild (2).getNumChildren(), 1);

    write (node, controllerCharacteristic, {5});
    pump();
    EXPECT_EQ (peer.getWrites().size(), 1u);
    EXPECT_EQ (log.writesDone.size(), 1u);
}

TEST_F (ConnectedAdapterTest, AWriteNobodyCanTakeSendsAndReportsNothing)
{

    write (node, juce::Uuid ("00002a19-0000-1000-8000-00805f9b34fb"), {1});
    auto stranger = discover (otherAddress);
    write (stranger, controllerCharacteristic, {1});
    write ({}, controllerCharacteristic, {1});
    pump();

    EXPECT_TRUE (peer.getWrites().empty());
    EXPECT_TRUE (log.writesDone.empty());

    write (node, controllerCharacteristic, {2});
    pump();
    EXPECT_EQ (writtenBytes (peer), (std::vector<std::vector<std::uint8_t>>{{2}}));
}

namespace
{
struct WriteFault
{
    const char* name;
    sim::Fault fault;
    std::vector<juce::String> expectedLog;
};
} // namespace

// A write that fails is dropped and reported, and the next write of the device goes out.
TEST_F (ConnectedAdapterTest, AFailedWriteIsReportedAndTheQueueGoesOn)
{
    using sim::Fault;
    const std::vector<WriteFault> cases{
        {"async error",
         Fault::asyncError(),
         {"Bluetooth: WriteValueWithResultAsync completed with error: Error"}},
        {"unreachable",
         Fault::communication (ble::CommunicationStatus::unreachable),
         {"Bluetooth: Error writing characteristic: Unreachable"}},
        {"protocol error",
         Fault::communication (ble::CommunicationStatus::protocolError, 0x80),
         {"Bluetooth: Error writing characteristic: ProtocolError", "Protocol error: 128"}},
        {"never completes", Fault::neverCompletes(), {"Bluetooth: Write timed out"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        peer.clearWrites();
        log.writesDone.clear();

        radio.injectFault (sim::Operation::writeValue, c.fault);
        write (node, controllerCharacteristic, {1});
        write (node, controllerCharacteristic, {2});
        pump();
        clock.advance (BleAdapter::writeTimeoutMs);
        pump();

        EXPECT_EQ (log.writesDone, (std::vector<std::pair<juce::Uuid, bool>>{
                                       {controllerCharacteristic, false}, {controllerCharacteristic, true}}));
        EXPECT_EQ (writtenBytes (peer).back(), (std::vector<std::uint8_t>{2}));
        for (const auto& line : c.expectedLog)
            EXPECT_TRUE (logText().contains (" - " + line + "\r\n")) << line;
    }

    // The time-out of a write that did complete retires nothing.
    log.writesDone.clear();
    write (node, controllerCharacteristic, {3});
    pump();
    write (node, controllerCharacteristic, {4});
    executor.runPosted();
    radio.injectFault (sim::Operation::writeValue, Fault::neverCompletes());
    write (node, controllerCharacteristic, {5});
    pump();
    clock.advance (BleAdapter::writeTimeoutMs - 1);
    pump();
    EXPECT_EQ (log.writesDone.size(), 2u);
}

TEST_F (AdapterTest, CallbacksMayWriteAndDisconnectFromInside)
{
    start();
    auto& peer = addController();
    CallbackLog log;
    auto node = discover();

    // A transfer that sends its next chunk from the completion of the previous one.
    int chunksLeft = 3;
    BleDevice::Callbacks callbacks;
    callbacks.onWriteDone = [&] (const juce::Uuid&, bool)
    {
        if (--chunksLeft > 0)
            write (node, controllerCharacteristic, {static_cast<std::uint8_t> (chunksLeft)});
    };
    callbacks.onData = [&] (const juce::Uuid&, gsl::span<const std::byte>) { adapter->disconnect (node); };
    adapter->connect (node, callbacks);
    pump();
    setUpNotifications (node);

    write (node, controllerCharacteristic, {3});
    pump();
    EXPECT_EQ (writtenBytes (peer), (std::vector<std::vector<std::uint8_t>>{{3}, {2}, {1}}));

    const std::vector<std::uint8_t> value{1};
    peer.notify (controllerCharacteristic, value);
    peer.notify (controllerCharacteristic, value);
    pump();
    EXPECT_FALSE (node.getParent().isValid());
}

TEST_F (AdapterTest, TheTransportConnectsWritesAndDisconnectsByAddress)
{
    start();
    auto& peer = addController();
    discover();
    CallbackLog log;

    BleTransport transport{adapter.get(), BleAdapter::addressToText (controllerAddress), {}};
    auto node = transport.connect (log.callbacks());
    ASSERT_EQ (node, findNode (controllerAddress));
    pump();
    EXPECT_EQ (transport.getMaxPdu(), 244);

    postCommandChild (node, IDs::DISCOVER_SERVICES);
    pump();
    postCommandChild (node.getChild (0), IDs::DISCOVER_CHARACTERISTICS);
    pump();

    const std::vector<std::uint8_t> value{0xf0, 0xf7};
    transport.write (controllerCharacteristic, gsl::as_bytes (gsl::span<const std::uint8_t> (value)), true);
    pump();
    EXPECT_EQ (writtenBytes (peer), (std::vector<std::vector<std::uint8_t>>{value}));
    EXPECT_EQ (log.writesDone.size(), 1u);

    transport.disconnect();
    EXPECT_FALSE (findNode (controllerAddress).isValid());
    pump();
    EXPECT_FALSE (peer.isConnected());
}

TEST_F (AdapterTest, ATransportThatGoesAwayWhileConnectingLeavesNoCallbacksBehind)
{
    start();
    auto& peer = addController();
    discover();
    radio.injectFault (sim::Operation::gattSession, sim::Fault::neverCompletes());

    auto log = std::make_unique<CallbackLog>();
    BleTransport transport{adapter.get(), BleAdapter::addressToText (controllerAddress), {}};
    transport.connect (log->callbacks());
    pump();
    ASSERT_FALSE (static_cast<bool> (transport.device[IDs::is_connected]));
    transport.disconnect();
    log.reset();

    CallbackLog next;
    auto node = connectAndSetUp (next);
    peer.notify (controllerCharacteristic, std::vector<std::uint8_t>{4});
    pump();
    EXPECT_EQ (next.data.size(), 1u);
}

TEST_F (ConnectedAdapterTest, WritesFromAnotherThreadKeepTheirOrder)
{
    const auto address = node[IDs::address].toString();

    constexpr int count = 200;
    std::atomic<bool> finished{false};
    std::thread writer (
        [&]
        {
            for (int i = 0; i < count; ++i)
            {
                const auto value = static_cast<std::uint8_t> (i);
                adapter->writeCharacteristic (address, controllerCharacteristic,
                                              gsl::as_bytes (gsl::span<const std::uint8_t> (&value, 1)),
                                              true);
            }
            finished = true;
        });

    while (!finished)
        pump();
    writer.join();
    pump();

    const auto written = writtenBytes (peer);
    ASSERT_EQ (written.size(), static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (written[(std::size_t) i], (std::vector<std::uint8_t>{static_cast<std::uint8_t> (i)}));
    EXPECT_EQ (log.writesDone.size(), static_cast<std::size_t> (count));
}

// A write from another thread reaches the platform only on the executor, and not at all once the
// adapter is gone.
TEST_F (ConnectedAdapterTest, WritesAreMadeOnTheExecutorWhileTheAdapterLives)
{
    const std::vector<std::uint8_t> value{9};
    const auto send = [&]
    {
        std::thread writer ([&] { write (node, controllerCharacteristic, value); });
        writer.join();
    };

    send();
    EXPECT_TRUE (peer.getWrites().empty());
    pump();
    EXPECT_EQ (writtenBytes (peer), (std::vector<std::vector<std::uint8_t>>{value}));

    send();
    adapter.reset();
    pump();
    EXPECT_EQ (peer.getWrites().size(), 1u);
}

// Every call-out (device callbacks, tree listeners) runs with the device lock free: another thread
// that needs the adapter meanwhile is not held up by it.
TEST_F (AdapterTest, NothingIsCalledOutWhileTheDevicesAreLocked)
{
    start();
    auto& peer = addController();
    auto node = discover();

    std::map<juce::String, bool> lockFree;
    std::vector<std::future<void>> probes;
    juce::ValueTree stranger (IDs::BLUETOOTH_DEVICE);
    stranger.setProperty (IDs::address, BleAdapter::addressToText (otherAddress), nullptr);
    const auto probe = [&] (const juce::String& callOut)
    {
        probes.push_back (std::async (std::launch::async, [&] { adapter->disconnect (stranger); }));
        lockFree[callOut] = probes.back().wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    };

    struct Listener : juce::ValueTree::Listener
    {
        std::function<void (const juce::String&)> onEvent;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
        {
            onEvent ("+" + child.getType().toString());
        }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override
        {
            onEvent ("-" + child.getType().toString());
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            onEvent (property.toString());
        }
    } listener;
    listener.onEvent = [&] (const juce::String& event)
    {
        if (event == "+SERVICE" || event == "+CHARACTERISTIC" || event == "max_pdu_size" ||
            event == "-BLUETOOTH_DEVICE")
            probe (event);
    };
    adapter->state.addListener (&listener);

    BleDevice::Callbacks callbacks;
    callbacks.onData = [&] (const juce::Uuid&, gsl::span<const std::byte>) { probe ("data"); };
    callbacks.onWriteDone = [&] (const juce::Uuid&, bool) { probe ("write done"); };
    adapter->connect (node, callbacks);
    pump();
    setUpNotifications (node);
    write (node, controllerCharacteristic, {1});
    peer.notify (controllerCharacteristic, std::vector<std::uint8_t>{2});
    pump();
    peer.disconnect();
    pump();
    adapter->state.removeListener (&listener);

    const std::map<juce::String, bool> expected{{"+SERVICE", true},     {"+CHARACTERISTIC", true},
                                                {"max_pdu_size", true}, {"-BLUETOOTH_DEVICE", true},
                                                {"data", true},         {"write done", true}};
    EXPECT_EQ (lockFree, expected);
}

// A stream that must not go on past a refused write drops what it made before it heard of the
// refusal, queued or still on its way to the queue; other characteristics and its later writes go.
TEST_F (AdapterTest, WritesDroppedAfterARefusalNeverGoOut)
{
    start();
    auto& peer = addController();
    auto node = discover();
    peer.setWriteRefusal (
        [] (const sim::SimPeer::Write& write) -> std::optional<ble::CommunicationStatus>
        {
            if (write.bytes == std::vector<std::uint8_t>{1})
                return ble::CommunicationStatus::protocolError;
            return std::nullopt;
        });

    BleDevice::Callbacks callbacks;
    callbacks.onData = [] (const juce::Uuid&, gsl::span<const std::byte>) {};
    callbacks.onWriteDone = [&] (const juce::Uuid& characteristic, bool success)
    {
        if (success || characteristic != midiCharacteristic)
            return;

        adapter->dropUnsentWrites (node, midiCharacteristic);
        write (node, midiCharacteristic, {4}, false);
    };
    adapter->connect (node, callbacks);
    pump();
    setUpNotifications (node);

    write (node, midiCharacteristic, {1}, false);
    write (node, midiCharacteristic, {2}, false);
    write (node, controllerCharacteristic, {9});
    executor.runPosted();
    write (node, midiCharacteristic, {3}, false);
    pump();

    EXPECT_EQ (writtenBytes (peer), (std::vector<std::vector<std::uint8_t>>{{9}, {4}}));
}
