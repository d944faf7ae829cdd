// Notifications from a controller to the adapter's data callback: through the simulated radio, and
// through the BlueZ backend with python-dbusmock on a private bus (where the bus dominates). Timed on
// the wall clock: the work happens on the bus thread and in other processes, not in this thread's CPU
// time, so items per second is notifications per wall-clock second.
#include "core/IdentifiersBluetooth.h"
#include "link/BleAdapter.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"
#include "platform/ble/bluez/BluezBackend.h"
#include "sim/SimulatedBluetooth.h"
#include "tests/link/MockBluez.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
const juce::Uuid service ("65e9296c-8dfb-11ea-bc55-0242ac130003");
const juce::Uuid characteristic ("65e92bb0-8dfb-11ea-bc55-0242ac130003");
constexpr ble::Address address = 0x0a0b0c0d0e0f;
constexpr std::uint32_t notificationsPerBatch = 200;
const std::vector<std::uint8_t> gesture{0xf0, 0x00, 0x21, 0x7e, 0x05, 0x10, 0x20, 0x30, 0x40, 0xf7};

// An adapter connected to the controller with notifications on, counting the data it is given.
struct ConnectedAdapter
{
    ConnectedAdapter (ble::Backend& backend, ble::ManualExecutor& executorToUse, ble::ManualClock& clock,
                      const std::function<void()>& advertise)
        : executor (executorToUse)
        , adapter (nullptr, backend, executor, clock)
    {
        pumpUntil ([this] { return static_cast<int> (adapter.state[IDs::status]) == 2; });
        adapter.scan (true, {});
        pumpUntil (
            [&]
            {
                advertise();
                return node().isValid();
            });
        adapter.connect (node(),
                         {[this] (const juce::Uuid&, gsl::span<const std::byte>) { ++received; }, {}});
        pumpUntil ([this] { return static_cast<bool> (node()[IDs::is_connected]); });
        post (node(), IDs::DISCOVER_SERVICES);
        pumpUntil ([this] { return node().getNumChildren() == 1; });
        post (node().getChild (0), IDs::DISCOVER_CHARACTERISTICS);
        pumpUntil ([this] { return node().getChild (0).getNumChildren() == 1; });
        post (node().getChild (0).getChild (0), IDs::ENABLE_NOTIFICATIONS);
    }

    juce::ValueTree node() const
    {
        return adapter.state.getChildWithProperty (IDs::address, BleAdapter::addressToText (address));
    }

    static void post (juce::ValueTree target, const juce::Identifier& command)
    {
        juce::ValueTree child (command);
        target.appendChild (child, nullptr);
        target.removeChild (child, nullptr);
    }

    void pumpUntil (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (!condition())
        {
            executor.runPending();
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error ("the adapter did not get there");
            std::this_thread::yield();
        }
    }

    ble::ManualExecutor& executor;
    BleAdapter adapter;
    std::uint64_t received = 0;
};

// Notifications per second, and seconds per notification, both of wall-clock time.
void reportPerNotification (benchmark::State& state)
{
    const auto notifications = static_cast<double> (state.iterations()) * notificationsPerBatch;
    state.SetItemsProcessed (static_cast<std::int64_t> (notifications));
    state.counters["per_notification"] =
        benchmark::Counter (notifications, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SimulatedNotifyToAdapter (benchmark::State& state)
{
    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};
    auto& peer = radio.addPeer (address, "Yuvo");
    peer.addService (service, {{characteristic, ble::CharacteristicProperties::notify}});
    ConnectedAdapter connected (radio, executor, clock, [&] { radio.advertise (address); });
    connected.pumpUntil (
        [&] { return peer.getClientConfiguration (characteristic) != ble::ClientConfiguration::none; });

    for (auto _ : state)
    {
        const auto target = connected.received + notificationsPerBatch;
        for (std::uint32_t i = 0; i < notificationsPerBatch; ++i)
            peer.notify (characteristic, gesture);
        connected.pumpUntil ([&] { return connected.received >= target; });
    }
    reportPerNotification (state);
}
BENCHMARK (BM_SimulatedNotifyToAdapter)->Unit (benchmark::kMicrosecond)->UseRealTime();

void BM_BluezNotifyToAdapter (benchmark::State& state)
{
    adapter_test::MockBluez bluez;
    bluez.addAdapter ("hci0");
    const auto device = bluez.addDevice (address, "Yuvo");
    bluez.useScriptedMethods (device);
    const auto path = bluez.addCharacteristic (bluez.addService (device, "service0010", service), "char0011",
                                               characteristic, {"notify"}, 247);

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    auto backend = ble::createBluezBackend (executor, {});
    ConnectedAdapter connected (*backend, executor, clock,
                                [&] {
                                    bluez.changeProperties (device, "org.bluez.Device1",
                                                            {{"RSSI", sdbus::Variant (std::int16_t{-50})}});
                                });
    // Notifications sent before StartNotify took effect would be dropped by the mock: probe first.
    connected.pumpUntil (
        [&]
        {
            bluez.notify (path, gesture);
            executor.runPending();
            return connected.received > 0;
        });

    for (auto _ : state)
    {
        const auto target = connected.received + notificationsPerBatch;
        bluez.notify (path, gesture, notificationsPerBatch);
        connected.pumpUntil ([&] { return connected.received >= target; });
    }
    reportPerNotification (state);
}
BENCHMARK (BM_BluezNotifyToAdapter)->Unit (benchmark::kMicrosecond)->UseRealTime();
} // namespace
