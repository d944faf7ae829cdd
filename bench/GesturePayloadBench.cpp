#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PrivateHome.h"

#include "core/IdentifiersBluetooth.h"
#include "sim/SimController.h"
#include "sim/SimulatedBluetooth.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace
{
// A controller sends a payload every connection interval.
constexpr double connectionIntervalSeconds = 7.5e-3;

juce::ValueTree makeMapping (int type, int parameter, int curveType)
{
    return {IDs::MAPPING,
            {{IDs::type, type},
             {IDs::parameter_id, parameter},
             {IDs::curve_type, curveType},
             {IDs::points, "0|0.1|0.3|0.6|0.7|0.4|1|0.9"},
             {IDs::button_event, "1|6"},
             {IDs::click_type, 2}}};
}

// A preset of eight mappings, each bound to its own parameter of the test instrument: movements on
// each curve type, vibrato, tap and a latching click.
juce::ValueTree addBenchPreset (KestrovaAudioProcessor& processor)
{
    processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Bench"));
    auto preset = makeTestPreset ("bench", "Bench");
    const std::pair<int, int> mappings[] = {{16, 1}, {17, 2}, {18, 3}, {16, 2},
                                            {17, 1}, {19, 0}, {20, 0}, {21, 0}};
    for (std::size_t i = 0; i < std::size (mappings); ++i)
        preset.appendChild (makeMapping (mappings[i].first, (int) i, mappings[i].second), nullptr);
    replaceBank (processor, {preset});
    return preset;
}

// Two payloads of eight pairs to send in turn, so that every one moves each parameter and display value.
std::array<std::vector<std::pair<std::uint8_t, float>>, 2> benchPairs()
{
    std::array<std::vector<std::pair<std::uint8_t, float>>, 2> pairs;
    for (std::uint8_t i = 0; i < 8; ++i)
    {
        pairs[0].push_back ({static_cast<std::uint8_t> (16 + i), i < 7 ? 0.1f * i : 6.0f});
        pairs[1].push_back ({static_cast<std::uint8_t> (16 + i), i < 7 ? 0.05f + 0.1f * i : 6.0f});
    }
    return pairs;
}

// One payload of eight pairs against a preset of eight mappings, each bound to its own parameter of
// the test instrument: movements on each curve type, vibrato, tap and a latching click.
void BM_ApplyGesturePayload (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI juce;
    KestrovaAudioProcessor processor (createTestServices());
    const auto preset = addBenchPreset (processor);
    processor.prepareToPlay (44100.0, 256);
    if (!pumpMessagesUntil ([&] { return getTestPlugin (processor, preset) != nullptr; }))
    {
        state.SkipWithError ("the test instrument was not made");
        return;
    }
    processor.getGesturePayloads().setPaused (false);

    std::array<Yuvo::GesturePayload, 2> payloads{};
    const auto pairs = benchPairs();
    for (std::size_t p = 0; p < pairs.size(); ++p)
        for (std::size_t i = 0; i < pairs[p].size(); ++i)
            payloads[p][i] = {pairs[p][i].first, pairs[p][i].second};

    const auto start = std::chrono::steady_clock::now();
    std::size_t next = 0;
    for (auto _ : state)
    {
        processor.handleKestrovaPayload (payloads[next]);
        next ^= 1;
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    // The time of one payload as a share of the connection interval, in percent.
    if (state.iterations() > 0)
        state.counters["interval_percent"] =
            100.0 * elapsed.count() / (double) state.iterations() / connectionIntervalSeconds;
}

// The whole road of one notification: the simulated controller notifies a gesture packet, the
// adapter delivers it, the packet link unframes it, the connection dispatches it and the payload
// moves the hosted parameter.
void BM_GestureNotificationToParameter (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI juce;
    auto clock = std::make_shared<ble::ManualClock>();
    auto executor = std::make_shared<ble::ManualExecutor> (*clock);
    sim::SimulatedBluetooth radio (*executor);
    constexpr ble::Address address = 0x0a'0b'0c'0d'0e'01;
    sim::SimController controller (radio.addPeer (address, "Yuvo"));

    auto services = createTestServices();
    services.clock = clock;
    services.executor = executor;
    services.createBluetoothAdapter = [&] { return createBluetoothAdapterHandle (radio, *executor, *clock); };
    KestrovaAudioProcessor processor (std::move (services));
    const auto preset = addBenchPreset (processor);
    processor.prepareToPlay (44100.0, 256);

    processor.getModel()
        .getState()
        .getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr)
        .appendChild ({IDs::BLUETOOTH_DEVICE,
                       {{IDs::address, BleAdapter::addressToText (address)}, {IDs::autoconnect, true}}},
                      nullptr);
    const auto pump = [&]
    {
        executor->runPending();
        messageLoop::deliverPosted();
        executor->runPending();
    };
    pump();
    clock->advance (100);
    radio.advertise (address);
    if (!pumpMessagesUntil (
            [&]
            {
                pump();
                const auto* connection =
                    processor.getControllerConnections().findConnection (BleAdapter::addressToText (address));
                return connection != nullptr && connection->isReady() &&
                       getTestPlugin (processor, preset) != nullptr &&
                       !processor.getGesturePayloads().isPaused();
            }))
    {
        state.SkipWithError ("the controller was not set up");
        return;
    }

    const auto pairs = benchPairs();
    const std::array<sim::SimController::Bytes, 2> packets{sim::SimController::gesturePacket (pairs[0]),
                                                           sim::SimController::gesturePacket (pairs[1])};
    auto& parameter = getTestPlugin (processor, preset)->parameter (0);
    const auto untouched = parameter.getDefaultValue();
    parameter.value = untouched;

    const auto start = std::chrono::steady_clock::now();
    std::size_t next = 0;
    for (auto _ : state)
    {
        controller.send (packets[next]);
        executor->runPending();
        next ^= 1;
        benchmark::DoNotOptimize (parameter.value);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    if (parameter.value == untouched)
        state.SkipWithError ("the notification did not reach the parameter");
    if (state.iterations() > 0)
        state.counters["interval_percent"] =
            100.0 * elapsed.count() / (double) state.iterations() / connectionIntervalSeconds;
}
} // namespace

BENCHMARK (BM_ApplyGesturePayload);
BENCHMARK (BM_GestureNotificationToParameter);
