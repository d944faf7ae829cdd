// How long a gesture takes from the controller's notification to the plug-in's parameter while the
// window keeps the message thread busy. The notification comes through the BlueZ backend, as
// python-dbusmock plays BlueZ on a private bus, and is timed from the moment it reaches the process: a
// connection of the benchmark's own hears the same signal on a thread of its own. What the mock takes
// to send it is hop_p50_us; sent_p99_us counts from the moment it was asked to. That watch is also the
// reference of the same run: bare_p99_us is how long it takes, from the send, to wake a bare thread
// with its bus connection, as busy as the machine is now, and ratio is p99_us over it. The editor's
// window needs a window manager: run it under tests/support/own-display.
#include "tests/processor/BluezProcessorSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PrivateHome.h"

#include "core/IdentifiersBluetooth.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "platform/ble/bluez/SchedulerSlice.h"
#include "sim/SimController.h"
#include "sim/SimFraming.h"
#include "ui/KestrovaEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr ble::Address address = 0x0a'0b'0c'0d'0e'01;
constexpr int notificationsToTime = 1000;
// A controller notifies about every 7.5 ms; the sends are spread over that much so that they fall
// anywhere in the window's work.
constexpr int largestGapUs = 7500;
constexpr auto givingUp = std::chrono::seconds (5);

enum Busy
{
    blockedAtTimes,
    repaintingEveryFrame
};

// Runs posted work on the message thread, as the program does; delayed work is held back, for it is
// only the connect time-out of a controller the mock never finishes setting up.
class MessageThreadWithoutDelays final : public ble::Executor
{
public:
    void post (std::function<void()> task) override { juce::MessageManager::callAsync (std::move (task)); }
    void postAfter (int, std::function<void()>) override {}
};

// A task that holds the message thread for 100 ms, again as soon as it is let go.
struct Blocker final : juce::Timer
{
    Blocker() { startTimer (1); }
    ~Blocker() override { stopTimer(); }
    void timerCallback() override { std::this_thread::sleep_for (std::chrono::milliseconds (100)); }
};

// The whole editor on screen, painted again every frame.
struct Repainter final : juce::Timer
{
    explicit Repainter (KestrovaAudioProcessor& processor)
        : editor (processor, processor)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
        startTimerHz (60);
    }
    ~Repainter() override { stopTimer(); }

    void timerCallback() override
    {
        editor.repaint();
        if (auto* peer = editor.getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    KestrovaEditor editor;
};

juce::ValueTree addMovementPreset (KestrovaAudioProcessor& processor)
{
    processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Bench"));
    auto preset = makeTestPreset ("bench", "Bench");
    preset.appendChild ({IDs::MAPPING,
                         {{IDs::type, 16},
                          {IDs::parameter_id, 0},
                          {IDs::curve_type, 2},
                          {IDs::points, "0|0.1|0.3|0.6|0.7|0.4|1|0.9"}}},
                        nullptr);
    replaceBank (processor, {preset});
    return preset;
}

// Waits without spinning, so as to take no processor from the threads timed.
bool waitUntil (const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + givingUp;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

// The moment each notified value of the characteristic reaches the process, heard on a connection
// and a thread of its own.
class ArrivalWatch
{
public:
    explicit ArrivalWatch (const std::string& characteristic)
        : connection (sdbus::createSystemBusConnection())
    {
        match = connection->addMatch ("type='signal',interface='org.freedesktop.DBus.Properties',"
                                      "member='PropertiesChanged',path='" +
                                          characteristic + "'",
                                      [this] (sdbus::Message&)
                                      { lastArrival = Clock::now().time_since_epoch().count(); });
        // Woken as promptly as the program's bus thread: a watch that hears the signal late would
        // hide what the program waits.
        thread = std::thread (
            [this]
            {
                ble::bluez::askForShortSlices();
                connection->enterEventLoop();
            });
    }

    ~ArrivalWatch()
    {
        connection->leaveEventLoop();
        thread.join();
    }

    void forget() { lastArrival = 0; }

    // The moment the last one arrived; waits for it, as this thread may hear it after the program's own.
    std::optional<Clock::time_point> waitForArrival() const
    {
        if (!waitUntil ([this] { return lastArrival.load() != 0; }))
            return std::nullopt;
        return Clock::time_point (Clock::duration (lastArrival.load()));
    }

private:
    std::unique_ptr<sdbus::IConnection> connection;
    sdbus::Slot match;
    std::atomic<Clock::rep> lastArrival{0};
    std::thread thread;
};

double microseconds (Clock::duration duration)
{
    return std::chrono::duration<double, std::micro> (duration).count();
}

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = static_cast<std::size_t> (share * static_cast<double> (values.size() - 1) + 0.5);
    return values[std::min (index, values.size() - 1)];
}

void BM_GestureLatencyBusyWindow (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI juce;

    adapter_test::MockBluez bluez;
    bluez.addAdapter ("hci0");
    bluez.useScriptedMethods ("/org/bluez/hci0");
    const auto device = bluez_processor::addController (bluez, address);
    const auto characteristic = bluez_processor::addPacketCharacteristic (bluez, device, 247);

    auto clock = std::make_shared<ble::ManualClock>();
    auto executor = std::make_shared<MessageThreadWithoutDelays>();
    auto services = createTestServices();
    services.clock = clock;
    services.executor = executor;
    services.createLookAndFeel = [] { return std::make_unique<KestrovaLookAndFeel>(); };
    services.createBluetoothAdapter = [&]
    {
        return std::make_unique<bluez_processor::BluezAdapterHandle> (
            *executor, *clock, juce::StringArray{BleAdapter::addressToText (address)});
    };
    KestrovaAudioProcessor processor (std::move (services));
    const auto preset = addMovementPreset (processor);
    processor.prepareToPlay (44100.0, 256);
    if (!messageLoop::runUntil ([&] { return getTestPlugin (processor, preset) != nullptr; }))
    {
        state.SkipWithError ("the test instrument was not made");
        return;
    }
    processor.getGesturePayloads().setPaused (false);
    auto& parameter = getTestPlugin (processor, preset)->parameter (0);

    // Two payloads to send in turn, each moving the parameter to a value of its own.
    const std::array<sim::framing::Bytes, 2> frames{
        sim::framing::frame (sim::SimController::gesturePacket ({{16, 0.25f}})),
        sim::framing::frame (sim::SimController::gesturePacket ({{16, 0.75f}}))};
    std::array<float, 2> reached{};
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const auto before = parameter.value.load();
        // Until the controller is connected and its notifications are on.
        if (!messageLoop::runUntil (
                [&]
                {
                    // Each advertisement heard a millisecond after the one before.
                    clock->advance (1);
                    bluez_processor::advertise (bluez, device);
                    bluez.notify (characteristic, frames[i]);
                    return messageLoop::runUntil ([&] { return parameter.value.load() != before; }, 50);
                }))
        {
            state.SkipWithError ("no gesture reached the parameter");
            return;
        }
        reached[i] = parameter.value.load();
    }

    std::unique_ptr<juce::Timer> busy;
    if (state.range (0) == blockedAtTimes)
        busy = std::make_unique<Blocker>();
    else
        busy = std::make_unique<Repainter> (processor);

    ArrivalWatch watch (characteristic);
    std::vector<double> latencies, fromSending, hops;
    for (auto _ : state)
    {
        std::atomic<bool> done{false};
        std::thread sender (
            [&]
            {
                std::mt19937 random (7);
                std::uniform_int_distribution<int> gap (0, largestGapUs);
                for (int i = 0; i < notificationsToTime; ++i)
                {
                    std::this_thread::sleep_for (std::chrono::microseconds (gap (random)));
                    const auto next = static_cast<std::size_t> (i % 2);
                    watch.forget();
                    const auto start = Clock::now();
                    bluez.notify (characteristic, frames[next]);
                    const auto reachedInTime =
                        waitUntil ([&] { return parameter.value.load() == reached[next]; });
                    const auto end = reachedInTime ? Clock::time_point (Clock::duration (parameter.lastSet))
                                                   : Clock::now();
                    const auto arrival = watch.waitForArrival().value_or (start);
                    latencies.push_back (std::max (0.0, microseconds (end - arrival)));
                    fromSending.push_back (microseconds (end - start));
                    hops.push_back (microseconds (arrival - start));
                }
                done = true;
            });

        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        sender.join();
    }
    busy.reset();

    state.counters["p50_us"] = percentile (latencies, 0.5);
    state.counters["p99_us"] = percentile (latencies, 0.99);
    state.counters["max_us"] = percentile (latencies, 1.0);
    state.counters["hop_p50_us"] = percentile (hops, 0.5);
    state.counters["sent_p99_us"] = percentile (fromSending, 0.99);
    const auto bareP99 = percentile (hops, 0.99);
    state.counters["bare_p99_us"] = bareP99;
    state.counters["ratio"] = bareP99 > 0.0 ? percentile (latencies, 0.99) / bareP99 : 0.0;
}
} // namespace

BENCHMARK (BM_GestureLatencyBusyWindow)
    ->ArgName ("repainting")
    ->Arg (blockedAtTimes)
    ->Arg (repaintingEveryFrame)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
