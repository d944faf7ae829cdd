#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestArtefacts.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "hosting/PluginWindowComponent.h"
#include "processor/CommandMessages.h"

#include <gtest/gtest.h>

namespace
{
// A plug-in window that notes whether its node was still in the graph when it went.
class WatchedWindow : public PluginWindow
{
public:
    WatchedWindow (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr n,
                   juce::AudioProcessorGraph& g, std::vector<bool>& log)
        : PluginWindow (preset, std::move (n), Type::normal, true)
        , graph (g)
        , deletions (log)
    {
    }
    ~WatchedWindow() override { deletions.push_back (graph.getNodeForId (node->nodeID) != nullptr); }

    juce::AudioProcessorGraph& graph;
    std::vector<bool>& deletions;
};

// The processor with the window factory the holder gives it, over the test format.
struct ProcessorWindows : ::testing::Test
{
    ProcessorWindows()
    {
        auto services = createTestServices();
        services.createAnalyticsDestination = [this]
        { return std::make_unique<CapturingDestination> (events); };
        services.createPluginWindow =
            [this] (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node)
        {
            return std::make_unique<WatchedWindow> (preset, std::move (node),
                                                    processor->getPluginHost().getGraph(), deletions);
        };
        processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));
    }

    void SetUp() override
    {
        for (const auto* name : {"Keys", "Pads"})
            processor->getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
        bank = replaceBank (*processor, {makeTestPreset ("keys", "Keys"), makeTestPreset ("pads", "Pads"),
                                         makeTestPreset ("empty", {})});
        prepareAndMakePlugins (*processor, 44100.0, 64);
        preset ("pads").getChildWithName (IDs::PLUGIN).setProperty (IDs::name, "Pads", nullptr);
        processor->getModel().getState().setProperty (IDs::analytics_enabled, true, nullptr);
        events.clear();
    }

    void TearDown() override
    {
        processor.reset();
        juce::Analytics::getInstance()->getDestinations().clear();
    }

    juce::ValueTree preset (const char* id) const { return bank.getChildWithProperty (IDs::id, id); }

    PluginWindow* windowOf (const char* presetId) const
    {
        const auto node = processor->getNodeForPreset (preset (presetId));
        for (auto* window : processor->getPluginHost().getWindows())
            if (window->node == node)
                return window;
        return nullptr;
    }

    std::vector<bool> visibility() const
    {
        std::vector<bool> shown;
        for (auto* window : processor->getPluginHost().getWindows())
            shown.push_back (window->isVisible());
        return shown;
    }

    void select (const char* presetId) { bank.setProperty (IDs::selected_id, presetId, nullptr); }

    std::vector<juce::AnalyticsDestination::AnalyticsEvent> events;
    std::vector<bool> deletions;
    std::unique_ptr<KestrovaAudioProcessor> processor;
    juce::ValueTree bank;
};
} // namespace

TEST_F (ProcessorWindows, EveryPluginNodeGetsOneHiddenWindow)
{
    ASSERT_EQ (processor->getPluginHost().getWindows().size(), 2);
    EXPECT_EQ (visibility(), (std::vector<bool>{false, false}));
    EXPECT_EQ (windowOf ("keys")->getName(), "Keys");
    EXPECT_TRUE (windowOf ("pads")->isOnDesktop());

    // Preparing again makes no second window.
    prepareAndMakePlugins (*processor, 44100.0, 64);
    EXPECT_EQ (processor->getPluginHost().getWindows().size(), 2);
}

TEST_F (ProcessorWindows, TheHeadersRequestShowsTheCurrentWindowOnly)
{
    select ("pads");
    processor->handleMessage (ShowPluginWindow());
    EXPECT_TRUE (windowOf ("pads")->isVisible());
    EXPECT_FALSE (windowOf ("keys")->isVisible());

    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().name, "page_view");
    EXPECT_EQ (events.back().parameters["page"], "plugin_window");
    EXPECT_EQ (events.back().parameters["label"], "Pads");

    select ("keys");
    processor->handleMessage (ShowPluginWindow());
    EXPECT_EQ (visibility(), (std::vector<bool>{true, false}));

    // A preset without a plug-in has no window to show and changes nothing.
    select ("empty");
    processor->handleMessage (ShowPluginWindow());
    EXPECT_EQ (visibility(), (std::vector<bool>{false, false}));
}

TEST_F (ProcessorWindows, APresetSwitchHidesEveryWindowAndOpensOnlyAnOpenByDefaultPreset)
{
    processor->handleMessage (ShowPluginWindow());
    ASSERT_TRUE (windowOf ("keys")->isVisible());

    preset ("pads").setProperty (IDs::open_by_default, true, nullptr);
    events.clear();
    select ("pads");
    EXPECT_EQ (visibility(), (std::vector<bool>{false, true}));
    const auto opened = std::count_if (
        events.begin(), events.end(), [] (const auto& e) { return e.parameters["page"] == "plugin_window"; });
    EXPECT_EQ (opened, 1);

    select ("keys");
    EXPECT_EQ (visibility(), (std::vector<bool>{false, false}));
}

TEST_F (ProcessorWindows, AClosedWindowComesBackOnTheNextRequest)
{
    processor->handleMessage (ShowPluginWindow());
    auto* window = windowOf ("keys");
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (processor->getPluginHost().getWindows().size(), 2);

    processor->handleMessage (ShowPluginWindow());
    EXPECT_EQ (windowOf ("keys"), window);
    EXPECT_TRUE (window->isVisible());
}

TEST_F (ProcessorWindows, ARemovedPluginLosesItsWindowBeforeItsNode)
{
    auto keys = preset ("keys");
    keys.removeChild (keys.getChildWithName (IDs::PLUGIN), nullptr);
    EXPECT_EQ (deletions, std::vector<bool>{true});
    EXPECT_EQ (processor->getPluginHost().getWindows().size(), 1);

    bank.removeChild (preset ("pads"), nullptr);
    EXPECT_EQ (deletions, (std::vector<bool>{true, true}));
    EXPECT_TRUE (processor->getPluginHost().getWindows().isEmpty());
}

TEST_F (ProcessorWindows, ShutsDownWithItsWindowsOpen)
{
    select ("pads");
    processor->handleMessage (ShowPluginWindow());
    windowOf ("keys")->setVisible (true);
    processor.reset();
    EXPECT_EQ (deletions, (std::vector<bool>{true, true}));
}

TEST_F (ProcessorWindows, OnlyTheCurrentPresetsPluginBindsTheArmedMapping)
{
    auto keys = preset ("keys");
    keys.appendChild (juce::ValueTree (IDs::MAPPING, {{IDs::id, "m"}, {IDs::type, 16}}), nullptr);
    auto* content = windowOf ("keys")->getWindowComponent();
    ASSERT_EQ (content->getMappingButtons().size(), 1);
    content->getMappingButtons()[0]->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (bool) keys.getChild (1)[IDs::speed_mapping]; }));

    // The hidden preset's plug-in moves on its own: nothing binds.
    getTestPlugin (*processor, preset ("pads"))->parameter (2).setValueNotifyingHost (0.1f);
    runHandOver (*processor);
    EXPECT_FALSE (keys.getChild (1).hasProperty (IDs::parameter_id));

    getTestPlugin (*processor, keys)->parameter (6).setValueNotifyingHost (0.9f);
    runHandOver (*processor);
    EXPECT_EQ ((int) keys.getChild (1)[IDs::parameter_id], 6);
    EXPECT_EQ (content->getMappingButtons()[0]->getButtonText(), "Cutoff");
    EXPECT_FALSE (content->getMappingButtons()[0]->getToggleState());
}
