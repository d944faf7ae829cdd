// Gestures on BlueZ, as python-dbusmock plays it on a private bus: a payload is applied on the bus
// thread that delivers it, whatever the message thread is doing.
#include "tests/processor/BluezProcessorSupport.h"
#include "tests/processor/ProcessorTestSupport.h"

#include "core/IdentifiersBluetooth.h"
#include "sim/SimController.h"
#include "sim/SimFraming.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace bluez_processor;

namespace
{
constexpr ble::Address address = 0x0a'0b'0c'0d'0e'01;

struct GesturesOnBluez : ::testing::Test
{
    adapter_test::MockBluez bluez;
    std::string device, packet;
    std::shared_ptr<ble::ManualClock> clock = std::make_shared<ble::ManualClock>();
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (*clock);
    std::unique_ptr<KestrovaAudioProcessor> processor;
    juce::ValueTree bank;

    void SetUp() override
    {
        bluez.addAdapter ("hci0");
        bluez.useScriptedMethods ("/org/bluez/hci0");
        device = addController (bluez, address);
        packet = addPacketCharacteristic (bluez, device, 185);

        auto services = createTestServices();
        services.clock = clock;
        services.executor = executor;
        services.createBluetoothAdapter = [this]
        {
            return std::make_unique<BluezAdapterHandle> (
                *executor, *clock, juce::StringArray{BleAdapter::addressToText (address)});
        };
        processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));

        // Each preset's only mapping moves its plug-in's first parameter as it is.
        std::vector<juce::ValueTree> presets;
        for (const auto* name : {"Keys", "Pads"})
        {
            processor->getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
            auto preset = makeTestPreset (juce::String (name).toLowerCase(), name);
            preset.appendChild ({IDs::MAPPING, {{IDs::type, 19}, {IDs::parameter_id, 0}}}, nullptr);
            presets.push_back (preset);
        }
        bank = replaceBank (*processor, {presets[0], presets[1]});
        select ("keys");
        processor->prepareToPlay (44100.0, 64);
        ASSERT_TRUE (messageLoop::runUntil (
            [this]
            {
                executor->runPending();
                return plugin ("keys") != nullptr && plugin ("pads") != nullptr;
            }));

        // Once the controller has been asked for its device information, its notifications are on. Each
        // advertisement is heard a millisecond after the one before, well within the connect time-out.
        const auto writes = bluez.getWrites (packet).size();
        ASSERT_TRUE (messageLoop::runUntil (
            [this, writes]
            {
                executor->runPending();
                clock->advance (1);
                advertise (bluez, device);
                return bluez.getWrites (packet).size() > writes;
            }));
    }

    void TearDown() override { processor.reset(); }

    // No controller is taking slots here, so gestures count from a switch on.
    void select (const char* presetId)
    {
        bank.setProperty (IDs::selected_id, presetId, nullptr);
        processor->getGesturePayloads().setPaused (false);
    }

    TestPluginInstance* plugin (const char* presetId)
    {
        return getTestPlugin (*processor, bank.getChildWithProperty (IDs::id, presetId));
    }

    float parameter (const char* presetId, int index) { return plugin (presetId)->parameter (index).value; }

    void notify (float value)
    {
        bluez.notify (packet, sim::framing::frame (sim::SimController::gesturePacket ({{16, value}})));
    }

    // Waits without running anything of the message thread's: the executor is not pumped, nor the
    // message loop.
    static bool holdUntil (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }
};
} // namespace

TEST_F (GesturesOnBluez, APayloadReachesTheParameterWhileTheMessageThreadIsHeld)
{
    notify (0.8f);
    EXPECT_TRUE (holdUntil ([this] { return parameter ("keys", 0) == 0.8f; }));

    // The window shows the value once its thread is free again.
    const auto mapping = bank.getChildWithProperty (IDs::id, "keys").getChildWithName (IDs::MAPPING);
    EXPECT_FALSE (mapping.hasProperty (IDs::display_norm_t));
    ASSERT_TRUE (messageLoop::runUntil (
        [this, &mapping]
        {
            executor->runPending();
            return mapping.hasProperty (IDs::display_norm_t);
        }));
    EXPECT_EQ ((float) (double) mapping[IDs::display_norm_t], 0.8f);
}

// The controller streams gestures on the bus thread while the message thread switches presets, edits
// the mappings and shows values; afterwards each payload goes where the last change says.
TEST_F (GesturesOnBluez, SwitchesAndEditsWhileGesturesStreamAreSeenByTheNextPayload)
{
    std::atomic<bool> streaming{true};
    std::thread controller (
        [&]
        {
            for (int i = 0; streaming; ++i)
                notify (i % 2 == 0 ? 0.25f : 0.75f);
        });

    for (int round = 0; round < 40; ++round)
    {
        select (round % 2 == 0 ? "pads" : "keys");
        auto mapping = bank.getChild (round % 2).getChildWithName (IDs::MAPPING);
        mapping.setProperty (IDs::parameter_id, round % 3, nullptr);
        executor->runPending();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    streaming = false;
    controller.join();

    auto padsMapping = bank.getChildWithProperty (IDs::id, "pads").getChildWithName (IDs::MAPPING);
    padsMapping.setProperty (IDs::parameter_id, 2, nullptr);
    select ("pads");
    const auto keysBefore = parameter ("keys", 2);
    notify (0.6f);
    EXPECT_TRUE (holdUntil ([this] { return parameter ("pads", 2) == 0.6f; }));

    padsMapping.setProperty (IDs::parameter_id, 3, nullptr);
    notify (0.4f);
    EXPECT_TRUE (holdUntil ([this] { return parameter ("pads", 3) == 0.4f; }));
    EXPECT_EQ (parameter ("pads", 2), 0.6f);
    EXPECT_EQ (parameter ("keys", 2), keysBefore);
}
