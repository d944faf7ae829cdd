#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestArtefacts.h"

#include "core/IdentifiersBluetooth.h"
#include "hosting/PluginWindowComponent.h"
#include "processor/CommandMessages.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
// The test VST3 instrument in two presets, hosted through the real VST3 format with the windows the
// program makes.
struct Vst3Windows : ::testing::Test
{
    static ProcessorServices services()
    {
        ProcessorServices s;
        s.addDefaultPluginFormats = true;
        s.createPluginWindow = [] (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node) {
            return std::make_unique<PluginWindow> (preset, std::move (node), PluginWindow::Type::normal,
                                                   true);
        };
        return s;
    }

    void SetUp() override
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, test_paths::probePluginBundle);
        ASSERT_EQ (found.size(), 1) << test_paths::probePluginBundle;
        probe = *found[0];
        processor.getPluginHost().getKnownPlugins().addType (probe);

        auto a = probePreset ("a");
        a.appendChild (mapping ("tilt", 16, "Level"), nullptr);
        a.appendChild (mapping ("tap", 20, "Pitch"), nullptr);
        bank = replaceBank (processor, {a, probePreset ("b")});
        processor.prepareToPlay (44100.0, 256);
        ASSERT_TRUE (
            pumpMessagesUntil ([this] { return processor.getPluginHost().getWindows().size() == 2; }));
    }

    juce::ValueTree probePreset (const juce::String& id) const
    {
        auto preset = makeTestPreset (id, {});
        preset.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, probe.createIdentifierString()},
                                                           {IDs::name, probe.name},
                                                           {IDs::version, probe.version}}),
                            nullptr);
        return preset;
    }

    static juce::ValueTree mapping (const juce::String& id, int type, const juce::String& parameterName)
    {
        return juce::ValueTree (IDs::MAPPING,
                                {{IDs::id, id}, {IDs::type, type}, {IDs::parameter_name, parameterName}});
    }

    PluginWindow& windowOf (const char* presetId)
    {
        const auto node = processor.getNodeForPreset (bank.getChildWithProperty (IDs::id, presetId));
        for (auto* window : processor.getPluginHost().getWindows())
            if (window->node == node)
                return *window;
        throw std::runtime_error ("no window");
    }

    juce::AudioProcessorParameter& hostParameter (const char* presetId, int index)
    {
        return *windowOf (presetId).node->getProcessor()->getParameters()[index];
    }

    KestrovaAudioProcessor processor{services()};
    juce::PluginDescription probe;
    juce::ValueTree bank;
};
} // namespace

TEST_F (Vst3Windows, TheWindowShowsThePluginsEditorAndAButtonPerMapping)
{
    processor.handleMessage (ShowPluginWindow());
    auto& window = windowOf ("a");
    ASSERT_TRUE (window.isVisible());
    auto* content = window.getWindowComponent();
    auto* editor = content->getEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor), nullptr);
    EXPECT_EQ (editor->getY(), 30);
    EXPECT_EQ (editor->getHeight(), 200);
    EXPECT_EQ (content->getHeight(), 230);

    ASSERT_EQ (content->getMappingButtons().size(), 2);
    for (auto [index, text] : {std::pair{0, "Level"}, std::pair{1, "Pitch"}})
    {
        auto& button = dynamic_cast<juce::DrawableButton&> (*content->getMappingButtons()[index]);
        EXPECT_EQ (button.getButtonText(), text);
        EXPECT_NE (button.getNormalImage(), nullptr);
    }

    // The plug-in's editor is an X window of its own, absent from the snapshot; the strip is ours.
    writeTestArtefact ("vst3_plugin_window.png", window.createComponentSnapshot (window.getLocalBounds()));

    // The plug-in may grow to 300 by 250; the content follows without the minimum width.
    editor->setSize (300, 250);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return content->getHeight() == 280; }));
    EXPECT_EQ (content->getWidth(), 300);
}

TEST_F (Vst3Windows, AnEditReportedByThePluginBindsTheArmedMapping)
{
    auto a = bank.getChildWithProperty (IDs::id, "a");
    auto* content = windowOf ("a").getWindowComponent();
    auto& tap = *content->getMappingButtons()[1];
    tap.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return (bool) a.getChildWithProperty (IDs::id, "tap")[IDs::speed_mapping]; }));
    EXPECT_TRUE (tap.getToggleState());

    // A hidden preset's plug-in reports a change: nothing binds.
    hostParameter ("b", 3).setValueNotifyingHost (0.2f);
    runHandOver (processor);
    EXPECT_TRUE ((bool) a.getChildWithProperty (IDs::id, "tap")[IDs::speed_mapping]);

    // The host does this for an edit made in the plug-in's own editor.
    hostParameter ("a", 3).setValueNotifyingHost (0.7f);
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            runHandOver (processor);
            return !(bool) a.getChildWithProperty (IDs::id, "tap")[IDs::speed_mapping];
        }));
    const auto bound = a.getChildWithProperty (IDs::id, "tap");
    EXPECT_EQ ((int) bound[IDs::parameter_id], 3);
    EXPECT_EQ (bound[IDs::parameter_name].toString(), "Release");
    EXPECT_EQ (tap.getButtonText(), "Release");
    EXPECT_FALSE (tap.getToggleState());
    EXPECT_EQ (a.getChildWithProperty (IDs::id, "tilt")[IDs::parameter_name].toString(), "Level");
}

TEST_F (Vst3Windows, APluginRestoringItsStateBindsNothing)
{
    auto a = bank.getChildWithProperty (IDs::id, "a");
    ASSERT_TRUE (processor.storePluginState (a));

    // A preset that comes back with an armed mapping (an undone removal keeps the flag) becomes
    // current, and its plug-in reports every parameter as its state is restored.
    auto back = a.createCopy();
    back.setProperty (IDs::id, "c", nullptr);
    back.getChildWithName (IDs::PLUGIN).removeProperty (IDs::node_id, nullptr);
    back.getChildWithProperty (IDs::id, "tap").setProperty (IDs::speed_mapping, true, nullptr);
    bank.appendChild (back, nullptr);
    ASSERT_EQ (bank[IDs::selected_id].toString(), "c");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getPluginHost().getWindows().size() == 3; }));

    runHandOver (processor);
    const auto armed = back.getChildWithProperty (IDs::id, "tap");
    EXPECT_TRUE ((bool) armed[IDs::speed_mapping]);
    EXPECT_EQ (armed[IDs::parameter_name].toString(), "Pitch");
}
