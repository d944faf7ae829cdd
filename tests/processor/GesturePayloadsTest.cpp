#include "tests/processor/ProcessorTestSupport.h"

#include "core/IdentifiersBluetooth.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace
{
// Keys a gesture would type, recorded instead of reaching the desktop.
struct RecordingKeyboard : KeyboardOutput
{
    void press (const juce::KeyPress& key) override { events.push_back ("down " + describe (key)); }
    void release (const juce::KeyPress& key) override { events.push_back ("up " + describe (key)); }
    void releaseHeldKeys() override { events.push_back ("release held"); }

    static std::string describe (const juce::KeyPress& key) { return key.getTextDescription().toStdString(); }

    std::vector<std::string> events;
};

struct Pair
{
    int key;
    float value;
};

Yuvo::GesturePayload makePayload (const std::vector<Pair>& pairs)
{
    Yuvo::GesturePayload payload{};
    std::size_t i = 0;
    for (const auto& pair : pairs)
        payload[i++] = {static_cast<std::uint8_t> (pair.key), pair.value};
    return payload;
}

// A mapping as a test writes it: its type, what it is bound to, and the properties that matter.
struct Mapping
{
    int type = 19;
    int parameter = -1;
    const char* points = "";
    int curveType = 1;
    const char* buttonEvent = "";
    int clickType = 0;
    const char* keyCommand = "";

    juce::ValueTree toTree() const
    {
        juce::ValueTree mapping (IDs::MAPPING, {{IDs::type, type}, {IDs::curve_type, curveType}});
        if (parameter >= 0)
            mapping.setProperty (IDs::parameter_id, parameter, nullptr);
        if (*points != 0)
            mapping.setProperty (IDs::points, points, nullptr);
        if (*buttonEvent != 0)
            mapping.setProperty (IDs::button_event, buttonEvent, nullptr);
        if (clickType != 0)
            mapping.setProperty (IDs::click_type, clickType, nullptr);
        if (*keyCommand != 0)
            mapping.setProperty (IDs::key_command, keyCommand, nullptr);
        return mapping;
    }
};

constexpr float untouched = 0.5f; // every test parameter's default

struct GestureRoad : ::testing::Test
{
    std::shared_ptr<ble::ManualClock> clock = std::make_shared<ble::ManualClock>();
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (*clock);
    std::shared_ptr<RecordingKeyboard> keyboard = std::make_shared<RecordingKeyboard>();
    std::unique_ptr<KestrovaAudioProcessor> processor;
    juce::ValueTree bank, preset;

    void SetUp() override
    {
        auto services = createTestServices();
        services.clock = clock;
        services.executor = executor;
        services.keyboard = keyboard;
        processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));
        processor->getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Keys"));
        bank = replaceBank (*processor, {makeTestPreset ("keys", "Keys"), makeTestPreset ("bare", {})});
        bank.setProperty (IDs::selected_id, "keys", nullptr);
        preset = bank.getChild (0);
        processor->prepareToPlay (44100.0, 64);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return getTestPlugin (*processor, preset) != nullptr; }));
        // No controller is taking slots: gestures count from here on.
        processor->getGesturePayloads().setPaused (false);
        executor->runPending();
        keyboard->events.clear();
    }

    juce::ValueTree add (const Mapping& mapping, juce::ValueTree parent = {})
    {
        auto tree = mapping.toTree();
        (parent.isValid() ? parent : preset).appendChild (tree, nullptr);
        return tree;
    }

    float parameter (int index) { return getTestPlugin (*processor, preset)->parameter (index).value; }
    void setParameter (int index, float value)
    {
        getTestPlugin (*processor, preset)->parameter (index).value = value;
    }

    void removeMappings()
    {
        for (int i = preset.getNumChildren(); --i >= 0;)
            if (preset.getChild (i).hasType (IDs::MAPPING))
                preset.removeChild (i, nullptr);
    }

    void send (const std::vector<Pair>& pairs)
    {
        processor->handleKestrovaPayload (makePayload (pairs));
        executor->runPending();
    }

    static std::optional<double> displayOf (const juce::ValueTree& mapping)
    {
        if (!mapping.hasProperty (IDs::display_norm_t))
            return std::nullopt;
        return (double) mapping[IDs::display_norm_t];
    }
};
} // namespace

TEST_F (GestureRoad, PairsReachTheMappingAtTheirKeyThroughItsCurve)
{
    const auto shifted = "0.2|0.1|0.5|0.5|0.5|0.5|0.8|0.9";
    struct Case
    {
        const char* name;
        std::vector<Mapping> mappings;
        std::vector<Pair> pairs;
        std::vector<float> parameters;            // the eight parameters afterwards
        std::vector<std::optional<double>> shown; // each mapping's display value afterwards
    };
    const auto u = untouched;
    const std::optional<double> none;

    const std::vector<Case> cases{
        {"keys 16 and 18 reach the first and third mapping",
         {{19, 0}, {19, 1}, {20, 2}},
         {{18, 0.7f}, {16, 0.2f}},
         {0.2f, u, 0.7f, u, u, u, u, u},
         {0.2f, none, 0.7f}},
        {"key 24 and key 5 reach nothing, not even a ninth mapping",
         {{}, {}, {}, {}, {}, {}, {}, {}, {19, 7}},
         {{24, 0.7f}, {5, 0.7f}},
         {u, u, u, u, u, u, u, u},
         {none, none, none, none, none, none, none, none, none}},
        {"two pairs with one key apply in payload order",
         {{19, 0}},
         {{16, 0.3f}, {16, 0.8f}},
         {0.8f, u, u, u, u, u, u, u},
         {0.8f}},
        {"default points: curve types 1 and 3 are the straight line, 2 the cubic",
         {{16, 0, "", 1}, {17, 1, "", 3}, {18, 2, "", 2}},
         {{16, 0.25f}, {17, 0.25f}, {18, 0.25f}},
         {0.25f, 0.25f, 0.296875f, u, u, u, u, u},
         {0.25f, 0.25f, 0.25f}},
        {"inputs outside p0.x to p3.x are limited to the curve's ends",
         {{16, 0, shifted, 1}, {16, 1, shifted, 1}, {16, 2, shifted, 2}},
         {{16, 0.0f}, {17, 1.0f}, {18, 0.5f}},
         {0.1f, 0.9f, 0.5f, u, u, u, u, u},
         {0.0f, 1.0f, 0.5f}},
        {"a curve type outside the table gives 0",
         {{16, 0, "", 0}, {17, 1, "", 7}},
         {{16, 0.7f}, {17, 0.7f}},
         {0.0f, 0.0f, u, u, u, u, u, u},
         {0.7f, 0.7f}},
        {"points \"1|2\" start the curve at y 2, which the parameter takes as 1",
         {{16, 0, "1|2", 1}},
         {{16, 0.5f}},
         {1.0f, u, u, u, u, u, u, u},
         {0.5f}},
        {"values out of range are limited, values that are no number are dropped whole",
         {{19, 0}, {20, 1}, {16, 2}, {19, 3}, {19, 4}},
         {{16, 1e10f},
          {17, -3.0f},
          {18, 1e10f},
          {19, std::numeric_limits<float>::quiet_NaN()},
          {20, std::numeric_limits<float>::infinity()}},
         {1.0f, 0.0f, 1.0f, u, u, u, u, u},
         {1e10f, -3.0f, 1e10f, none, none}},
        {"a mapping without a parameter, or with one past the plug-in's, still shows its value",
         {{19}, {19, 8}},
         {{16, 0.3f}, {17, 0.4f}},
         {u, u, u, u, u, u, u, u},
         {0.3f, 0.4f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        removeMappings();
        for (int i = 0; i < 8; ++i)
            setParameter (i, untouched);
        std::vector<juce::ValueTree> mappings;
        for (const auto& mapping : c.mappings)
            mappings.push_back (add (mapping));

        send (c.pairs);

        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (parameter (i), c.parameters[(std::size_t) i], 1e-6) << "parameter " << i;
        for (std::size_t i = 0; i < mappings.size(); ++i)
            EXPECT_EQ (displayOf (mappings[i]), c.shown[i]) << "mapping " << i;
    }
}

TEST_F (GestureRoad, ClicksTriggerOrToggleOnTheirMappingsEvent)
{
    struct Case
    {
        const char* name;
        const char* buttonEvent;
        int clickType;
        float before;
        float code;
        float after;
    };

    for (const auto& c : {
             Case{"Click as a trigger fires on 6", "1|6", 1, 0.0f, 6.0f, 1.0f},
             Case{"... and not on 2", "1|6", 1, 0.0f, 2.0f, 0.0f},
             Case{"Long Press as a trigger fires on 2", "2|2", 1, 0.0f, 2.0f, 1.0f},
             Case{"Click as a latch turns on", "1|6", 2, 0.0f, 6.0f, 1.0f},
             Case{"... and off", "1|6", 2, 0.3f, 6.0f, 0.0f},
             Case{"Click of no known type does nothing", "1|6", 3, 0.0f, 6.0f, 0.0f},
             Case{"Momentary toggles on 1", "1|3", 1, 0.0f, 1.0f, 1.0f},
             Case{"Momentary toggles on 0", "1|3", 1, 1.0f, 0.0f, 0.0f},
             Case{"Momentary toggles on 3", "1|3", 2, 1.0f, 3.0f, 0.0f},
             Case{"Momentary toggles on 5", "1|3", 0, 1.0f, 5.0f, 0.0f},
             Case{"Momentoggle toggles on 1", "1|1", 1, 0.0f, 1.0f, 1.0f},
             Case{"Momentoggle toggles on 5", "1|1", 1, 1.0f, 5.0f, 0.0f},
             Case{"Momentoggle does not toggle on 0", "1|1", 1, 1.0f, 0.0f, 1.0f},
             Case{"a code is the value's integer part", "1|1", 1, 0.0f, 1.9f, 1.0f},
             Case{"a value past a byte is no code", "1|3", 1, 0.0f, 257.0f, 0.0f},
             Case{"a huge value is no code", "1|3", 1, 0.0f, 1e10f, 0.0f},
             Case{"a negative value is no code", "1|3", 1, 0.0f, -3.0f, 0.0f},
             Case{"an event outside the table does nothing", "1|5", 2, 0.0f, 5.0f, 0.0f},
         })
    {
        SCOPED_TRACE (c.name);
        removeMappings();
        const auto mapping = add ({21, 0, "", 0, c.buttonEvent, c.clickType});
        setParameter (0, c.before);
        send ({{16, c.code}});
        EXPECT_EQ (parameter (0), c.after);
        EXPECT_FALSE (mapping.hasProperty (IDs::display_norm_t)) << "a click shows no value";
    }
}

TEST_F (GestureRoad, ATriggerFallsBackAfter100ms)
{
    add ({21, 0, "", 0, "1|6", 1});
    setParameter (0, 0.0f);
    send ({{16, 6.0f}});
    EXPECT_EQ (parameter (0), 1.0f);

    clock->advance (99);
    executor->runPending();
    EXPECT_EQ (parameter (0), 1.0f);
    clock->advance (1);
    executor->runPending();
    EXPECT_EQ (parameter (0), 0.0f);
}

TEST_F (GestureRoad, ATriggerResetFindsNothingOnceThePluginIsGone)
{
    add ({21, 0, "", 0, "1|6", 1});
    send ({{16, 6.0f}});
    processor->removePluginNode (preset.getChildWithName (IDs::PLUGIN));
    ASSERT_EQ (getTestPlugin (*processor, preset), nullptr);

    clock->advance (100);
    EXPECT_EQ (executor->runPending(), 1);
}

TEST_F (GestureRoad, ATriggerResetFindsNothingOnceTheProcessorIsGone)
{
    add ({21, 0, "", 0, "1|6", 1});
    send ({{16, 6.0f}});
    processor.reset();

    clock->advance (100);
    EXPECT_EQ (executor->runPending(), 1);
}

TEST_F (GestureRoad, KeyCommandsFollowTheMappingsEvent)
{
    struct Case
    {
        const char* buttonEvent;
        float code;
        std::vector<std::string> keys;
        // Whether the mapping holds its key down from an earlier press.
        bool held = false;
    };

    for (const auto& c : {
             Case{"1|3", 1.0f, {"down ctrl + A"}},
             Case{"1|3", 1.0f, {}, true},
             Case{"1|3", 0.0f, {"up ctrl + A"}, true},
             Case{"1|3", 3.0f, {"up ctrl + A"}, true},
             Case{"1|3", 5.0f, {"up ctrl + A"}, true},
             Case{"1|3", 0.0f, {}},
             Case{"1|3", 6.0f, {}},
             Case{"1|1", 1.0f, {"down ctrl + A"}},
             Case{"1|1", 5.0f, {"up ctrl + A"}, true},
             Case{"1|6", 6.0f, {"down ctrl + A", "up ctrl + A"}},
             Case{"1|6", 2.0f, {}},
             Case{"1|6", 1.0f, {}},
             Case{"1|2", 2.0f, {"down ctrl + A", "up ctrl + A"}},
             Case{"1|2", 6.0f, {}},
             Case{"1|3", 257.0f, {}},
             Case{"1|3", -3.0f, {}},
             Case{"1|3", 1e10f, {}},
         })
    {
        SCOPED_TRACE (std::string (c.buttonEvent) + " on " + std::to_string (c.code) +
                      (c.held ? " while held" : ""));
        removeMappings();
        add ({21, -1, "", 0, c.buttonEvent, 0, "ctrl + A"});
        if (c.held)
            send ({{16, 1.0f}});
        keyboard->events.clear();
        send ({{16, c.code}});
        EXPECT_EQ (keyboard->events, c.keys);
    }

    // A key command that names no key types nothing.
    removeMappings();
    add ({21, -1, "", 0, "1|6"}).setProperty (IDs::key_command, "", nullptr);
    keyboard->events.clear();
    send ({{16, 6.0f}});
    EXPECT_TRUE (keyboard->events.empty());
}

TEST_F (GestureRoad, APresetSwitchReleasesHeldKeysAndDropsKeysNotYetTyped)
{
    add ({21, -1, "", 0, "1|3", 0, "B"});
    send ({{16, 1.0f}});
    ASSERT_EQ (keyboard->events, std::vector<std::string>{"down B"});

    processor->handleKestrovaPayload (makePayload ({{16, 1.0f}}));
    bank.setProperty (IDs::selected_id, "bare", nullptr);
    executor->runPending();
    EXPECT_EQ (keyboard->events, (std::vector<std::string>{"down B", "release held"}))
        << "the key posted before the switch is not typed after it";
}

TEST_F (GestureRoad, ShutDownReleasesHeldKeys)
{
    processor.reset();
    EXPECT_EQ (keyboard->events, std::vector<std::string>{"release held"});
}

TEST_F (GestureRoad, NothingHappensWhilePayloadsAreIgnored)
{
    const auto mapping = add ({19, 0, "", 1, "1|6", 0, "C"});
    processor->getGesturePayloads().setPaused (true);
    send ({{16, 6.0f}});

    EXPECT_EQ (parameter (0), untouched);
    EXPECT_FALSE (mapping.hasProperty (IDs::display_norm_t));
    EXPECT_TRUE (keyboard->events.empty());
}

TEST_F (GestureRoad, AFrontPresetMovesNoParameterButShowsAndTypes)
{
    // A controller's front preset being edited is current; even a PLUGIN child naming the keys
    // preset's node does not make its mappings move that plug-in.
    juce::ValueTree front (IDs::YUVOFRONT);
    front.appendChild (preset.getChildWithName (IDs::PLUGIN).createCopy(), nullptr);
    juce::ValueTree device (IDs::YUVO, {{IDs::selected, true}});
    device.appendChild (front, nullptr);
    processor->getDevicesTree().appendChild (device, nullptr);
    device.setProperty (IDs::editing, IDs::YUVOFRONT.toString(), nullptr);
    ASSERT_EQ (processor->getCurrentPreset(), front);

    const auto mapping = add ({19, 0, "", 1, "1|6", 0, "D"}, front);
    send ({{16, 6.0f}});

    EXPECT_EQ (parameter (0), untouched);
    EXPECT_EQ (displayOf (mapping), 6.0);
    EXPECT_EQ (keyboard->events, (std::vector<std::string>{"down D", "up D"}));
}

TEST_F (GestureRoad, APresetWithoutPluginStillShowsValues)
{
    bank.setProperty (IDs::selected_id, "bare", nullptr);
    processor->getGesturePayloads().setPaused (false);
    const auto movement = add ({16, 0}, bank.getChild (1));
    const auto click = add ({21, 0, "", 0, "1|6", 1}, bank.getChild (1));
    send ({{16, 0.4f}, {17, 6.0f}});

    EXPECT_EQ (displayOf (movement), 0.4f);
    EXPECT_FALSE (click.hasProperty (IDs::display_norm_t));
}

TEST_F (GestureRoad, EditsBetweenPayloadsCountFromTheNextPayload)
{
    auto mapping = add ({16, 0, "", 1});
    send ({{16, 0.25f}});
    EXPECT_EQ (parameter (0), 0.25f);

    mapping.setProperty (IDs::curve_type, 0, nullptr);
    send ({{16, 0.25f}});
    EXPECT_EQ (parameter (0), 0.0f);

    mapping.setProperty (IDs::parameter_id, 1, nullptr).setProperty (IDs::curve_type, 1, nullptr);
    send ({{16, 0.75f}});
    EXPECT_EQ (parameter (1), 0.75f);

    const auto first = Mapping{19, 2}.toTree();
    preset.addChild (first, preset.indexOf (mapping), nullptr);
    send ({{16, 0.125f}});
    EXPECT_EQ (parameter (2), 0.125f);
    EXPECT_EQ (parameter (1), 0.75f);

    bank.setProperty (IDs::selected_id, "bare", nullptr);
    processor->getGesturePayloads().setPaused (false);
    send ({{16, 0.375f}});
    EXPECT_EQ (parameter (2), 0.125f) << "the keys preset is no longer current";
}

// The parameter moves as the payload arrives; the window, whose thread may be busy, shows the latest
// value once it is free, not every one it missed.
TEST_F (GestureRoad, TheWindowShowsTheLatestValueOnceItIsFree)
{
    const auto mapping = add ({19, 0});
    processor->handleKestrovaPayload (makePayload ({{16, 0.2f}}));
    processor->handleKestrovaPayload (makePayload ({{16, 0.7f}}));
    EXPECT_EQ (parameter (0), 0.7f);
    EXPECT_FALSE (mapping.hasProperty (IDs::display_norm_t));

    EXPECT_EQ (executor->runPending(), 1);
    EXPECT_EQ (displayOf (mapping), 0.7f);
}
