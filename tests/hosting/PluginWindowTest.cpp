#include "hosting/PluginWindow.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "hosting/InternalPluginFormat.h"
#include "hosting/KeyForwarding.h"
#include "hosting/PluginWindowComponent.h"
#include "hosting/ProgramAudioProcessorEditor.h"
#include "instruments/plugins/SynthyuvoEditor.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerWindows.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

namespace
{
// An editor of a chosen size that a test can resize as a plug-in resizes its own.
class SizedEditor : public juce::AudioProcessorEditor
{
public:
    SizedEditor (juce::AudioProcessor& p, int width, int height)
        : juce::AudioProcessorEditor (p)
    {
        setSize (width, height);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkolivegreen); }
};

// A small processor with programs and, when asked, an editor of its own.
class ProgramsProcessor : public juce::AudioProcessor
{
public:
    explicit ProgramsProcessor (juce::StringArray names = {}, bool withEditor = true)
        : programNames (std::move (names))
        , makesEditor (withEditor)
    {
        addParameter (new juce::AudioParameterFloat ("level", "Level", 0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override { return "Programs"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override
    {
        return makesEditor ? new SizedEditor (*this, 300, 200) : nullptr;
    }
    bool hasEditor() const override { return makesEditor; }
    int getNumPrograms() override { return programNames.size(); }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return programNames[index]; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::StringArray programNames;
    bool makesEditor;
};

// The main window's content as the application has it: it takes the keys a plug-in window passes on.
class RecordingMainContent : public juce::Component, public KeyForwardingTarget
{
public:
    bool forwardedKeyPressed (const juce::KeyPress& key) override
    {
        pressed.add (key);
        return true;
    }
    bool forwardedKeyStateChanged (bool) override { return true; }
    juce::Array<juce::KeyPress> pressed;
};

juce::ValueTree makeMapping (const juce::var& id, int type, const juce::String& parameterName)
{
    juce::ValueTree mapping (IDs::MAPPING);
    mapping.setProperty (IDs::id, id, nullptr);
    mapping.setProperty (IDs::type, type, nullptr);
    mapping.setProperty (IDs::parameter_name, parameterName, nullptr);
    return mapping;
}

juce::ValueTree makePreset (int numMappings, const juce::String& pluginName = "Lead Synth")
{
    juce::ValueTree preset (IDs::PRESET);
    preset.setProperty (IDs::id, 1, nullptr);
    juce::ValueTree plugin (IDs::PLUGIN);
    if (pluginName.isNotEmpty())
        plugin.setProperty (IDs::name, pluginName, nullptr);
    preset.appendChild (plugin, nullptr);
    for (int i = 0; i < numMappings; ++i)
        preset.appendChild (makeMapping (i + 1, 16 + i % 6, "Parameter " + juce::String (i + 1)), nullptr);
    return preset;
}

class PluginWindowTest : public ::testing::Test
{
protected:
    void TearDown() override { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    std::unique_ptr<PluginWindow::WindowComponent> makeContent (const juce::ValueTree& preset,
                                                                int editorWidth = 300, int editorHeight = 200)
    {
        return std::make_unique<PluginWindow::WindowComponent> (
            new SizedEditor (processor, editorWidth, editorHeight), preset);
    }

    static std::vector<juce::Rectangle<int>> buttonBounds (const PluginWindow::WindowComponent& content)
    {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* button : content.getMappingButtons())
            bounds.push_back (button->getBounds());
        return bounds;
    }

    static juce::StringArray buttonTexts (const PluginWindow::WindowComponent& content)
    {
        juce::StringArray texts;
        for (auto* button : content.getMappingButtons())
            texts.add (button->getButtonText());
        return texts;
    }

    static std::vector<bool> armedFlags (const juce::ValueTree& preset)
    {
        std::vector<bool> flags;
        for (const auto& child : preset)
            flags.push_back ((bool) child[IDs::speed_mapping]);
        return flags;
    }

    ProgramsProcessor processor;
};
} // namespace

TEST_F (PluginWindowTest, LaysOutTheButtonStripAboveTheEditor)
{
    struct Case
    {
        int mappings;
        int editorWidth;
        std::vector<int> xs;
        int buttonWidth;
        juce::Rectangle<int> content;
    };
    const std::vector<Case> cases{
        {5, 300, {4, 164, 324, 484, 644}, 152, {0, 0, 800, 230}},
        {2, 300, {4, 204}, 192, {0, 0, 800, 230}},
        {0, 300, {}, 0, {0, 0, 800, 230}},
        {8, 300, {4, 41, 78, 115, 152, 189, 226, 263}, 29, {0, 0, 300, 230}},
    };
    for (const auto& c : cases)
    {
        const auto preset = makePreset (c.mappings);
        auto content = makeContent (preset);
        // The eighth case is an editor that made itself 300 wide after it was shown.
        if (c.content.getWidth() < PluginWindow::WindowComponent::minimumWidth)
            content->getEditor()->setSize (c.editorWidth, 200);

        EXPECT_EQ (content->getLocalBounds(), c.content) << c.mappings;
        EXPECT_EQ (content->getEditor()->getBounds(),
                   juce::Rectangle<int> (0, 30, c.content.getWidth(), 200));
        const auto bounds = buttonBounds (*content);
        ASSERT_EQ (bounds.size(), c.xs.size());
        for (std::size_t i = 0; i < bounds.size(); ++i)
            EXPECT_EQ (bounds[i], juce::Rectangle<int> (c.xs[i], 4, c.buttonWidth, 22))
                << c.mappings << " " << i;
    }
}

TEST_F (PluginWindowTest, AnEditorThatResizesItselfResizesTheContentWithoutTheMinimum)
{
    const auto preset = makePreset (3);
    auto content = makeContent (preset);
    ASSERT_EQ (content->getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 230));

    content->getEditor()->setSize (300, 250);
    EXPECT_EQ (content->getLocalBounds(), juce::Rectangle<int> (0, 0, 300, 280));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (content->getEditor()->getBounds(), juce::Rectangle<int> (0, 30, 300, 250));
    EXPECT_EQ (buttonBounds (*content)[2], juce::Rectangle<int> (204, 4, 92, 22));

    // A relayout posted by a resize finds its component gone and does nothing.
    content->getEditor()->setSize (320, 250);
    content.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST_F (PluginWindowTest, ButtonsArmOneMappingAtATime)
{
    juce::ValueTree preset;
    std::unique_ptr<PluginWindow::WindowComponent> content;
    const auto click = [&] (int index) { content->getMappingButtons()[index]->triggerClick(); };
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };

    struct Step
    {
        juce::String label;
        std::function<void()> act;
        std::vector<bool> flags; // PLUGIN first, then the mappings
        std::vector<bool> toggles;
    };
    const std::vector<Step> steps{
        {"A", [&] { click (0); }, {false, true, false, false}, {true, false, false}},
        {"then B", [&] { click (1); }, {false, false, true, false}, {false, true, false}},
        {"B again", [&] { click (1); }, {false, false, false, false}, {false, false, false}},
        {"unknown id",
         [&] { PluginWindow::WindowComponent::armMapping (preset, 99, true); },
         {false, false, false, false},
         {false, false, false}},
    };

    preset = makePreset (3);
    content = makeContent (preset);
    for (const auto& step : steps)
    {
        step.act();
        pump();
        EXPECT_EQ (armedFlags (preset), step.flags) << step.label;
        std::vector<bool> toggles;
        for (auto* button : content->getMappingButtons())
            toggles.push_back (button->getToggleState());
        EXPECT_EQ (toggles, step.toggles) << step.label;
    }
    EXPECT_TRUE (preset.getChildWithName (IDs::PLUGIN).hasProperty (IDs::speed_mapping));
}

TEST_F (PluginWindowTest, DuplicateIdsArmAndShowOnlyTheFirst)
{
    auto preset = makePreset (0);
    preset.appendChild (makeMapping (7, 16, "First"), nullptr);
    preset.appendChild (makeMapping (7, 17, "Second"), nullptr);
    auto content = makeContent (preset);

    content->getMappingButtons()[1]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (armedFlags (preset), (std::vector<bool>{false, true, false}));

    preset.getChild (2).setProperty (IDs::parameter_name, "Renamed", nullptr);
    EXPECT_EQ (buttonTexts (*content), juce::StringArray ({"Renamed", "Second"}));
}

TEST_F (PluginWindowTest, ButtonsFollowTheTree)
{
    auto preset = makePreset (2);
    auto content = makeContent (preset);

    preset.getChild (2).setProperty (IDs::parameter_name, "Cutoff", nullptr);
    EXPECT_EQ (buttonTexts (*content), juce::StringArray ({"Parameter 1", "Cutoff"}));

    preset.getChild (1).setProperty (IDs::speed_mapping, true, nullptr);
    EXPECT_TRUE (content->getMappingButtons()[0]->getToggleState());

    preset.appendChild (makeMapping (3, 20, "Drive"), nullptr);
    EXPECT_EQ (buttonTexts (*content), juce::StringArray ({"Parameter 1", "Cutoff", "Drive"}));
    EXPECT_EQ (content->getMappingButtons()[2]->getComponentID(), "3");
    EXPECT_EQ (content->getMappingButtons()[2]->getX(), 404);

    preset.removeChild (1, nullptr);
    EXPECT_EQ (buttonTexts (*content), juce::StringArray ({"Cutoff", "Drive"}));
    EXPECT_EQ (content->getMappingButtons()[1]->getX(), 204);
    EXPECT_EQ (content->getNumChildComponents(), 3);

    // Other properties and mappings outside the preset are not followed.
    juce::ValueTree elsewhere (IDs::PRESET);
    elsewhere.appendChild (makeMapping (3, 16, "Other"), nullptr);
    elsewhere.getChild (0).setProperty (IDs::parameter_name, "Elsewhere", nullptr);
    preset.getChild (1).setProperty (IDs::display_norm_t, 0.5, nullptr);
    EXPECT_EQ (buttonTexts (*content), juce::StringArray ({"Cutoff", "Drive"}));
}

TEST_F (PluginWindowTest, ButtonsDrawTheirStateAndIcon)
{
    auto preset = makePreset (2);
    preset.getChild (2).setProperty (IDs::type, 42, nullptr);
    auto content = makeContent (preset);
    content->setSize (800, 230);
    auto& iconButton = *content->getMappingButtons()[0];
    auto& plainButton = *content->getMappingButtons()[1];

    const auto at = [] (juce::Component& c, int x, int y)
    { return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y); };
    EXPECT_EQ (at (iconButton, 190, 2), juce::Colour (0xff333333));
    EXPECT_EQ (at (iconButton, 8, 8), juce::Colours::white) << "the tilt icon's middle dot";
    iconButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (at (iconButton, 190, 2), juce::Colour (0xffb07655));

    // A kind without an icon keeps the inherited look and no image.
    EXPECT_NE (&plainButton.getLookAndFeel(), &iconButton.getLookAndFeel());
    EXPECT_EQ (dynamic_cast<juce::DrawableButton&> (plainButton).getNormalImage(), nullptr);

    writeTestArtefact ("plugin_window_content.png",
                       content->createComponentSnapshot (content->getLocalBounds()));
}

TEST_F (PluginWindowTest, WindowTakesTheTitleSizeAndPlaceItShould)
{
    juce::AudioProcessorGraph graph;
    const auto node = graph.addNode (std::make_unique<ProgramsProcessor>());
    node->properties.set ("uiLastX_Normal", 120);
    node->properties.set ("uiLastY_Normal", 80);

    {
        PluginWindow window (makePreset (5), node, PluginWindow::Type::normal, true);
        EXPECT_EQ (window.getName(), "Lead Synth");
        EXPECT_FALSE (window.isVisible());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_EQ (window.getPosition(), juce::Point<int> (120, 80));
        EXPECT_EQ (window.getContentComponent()->getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 230));
        EXPECT_EQ (window.getDesktopScaleFactor(), 1.0f);
        EXPECT_FALSE (window.isResizable());

        window.setVisible (true);
        window.closeButtonPressed();
        EXPECT_FALSE (window.isVisible());

        window.setTopLeftPosition (300, 200);
        EXPECT_EQ ((int) node->properties["uiLastX_Normal"], 300);
        EXPECT_EQ ((int) node->properties["uiLastY_Normal"], 200);
        writeTestArtefact ("plugin_window.png", window.createComponentSnapshot (window.getLocalBounds()));
    }
    // The window told the processor its editor went.
    EXPECT_EQ (node->getProcessor()->getActiveEditor(), nullptr);

    PluginWindow unnamed (makePreset (0, {}), node, PluginWindow::Type::normal, false);
    EXPECT_EQ (unnamed.getName(), "Programs");
}

// A window manager maps whatever native window is brought to the front, hidden or not: a hidden plug-in
// window must never have been, or it shows over the main window with a close button that does nothing.
TEST_F (PluginWindowTest, AHiddenWindowStaysOffTheScreenAndItsCloseButtonHidesIt)
{
    juce::AudioProcessorGraph graph;
    const auto node = graph.addNode (std::make_unique<ProgramsProcessor>());
    PluginWindow window (makePreset (2), node, PluginWindow::Type::normal, true);
    ASSERT_TRUE (window.isOnDesktop());
    ASSERT_TRUE (waitForTheWindowManager());
    EXPECT_FALSE (isMappedOnServer (window));

    window.setVisible (true);
    EXPECT_TRUE (messageLoop::runUntil ([&] { return isMappedOnServer (window); }));
    window.closeButtonPressed();
    EXPECT_TRUE (messageLoop::runUntil ([&] { return !isMappedOnServer (window); }));
}

TEST_F (PluginWindowTest, APluginWithoutEditorGetsTheGenericOne)
{
    juce::AudioProcessorGraph graph;
    const auto node = graph.addNode (std::make_unique<ProgramsProcessor> (juce::StringArray(), false));
    PluginWindow window (makePreset (1), node, PluginWindow::Type::normal, false);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window.getWindowComponent()->getEditor()),
               nullptr);
    EXPECT_EQ (PluginWindow::getTypeName (PluginWindow::Type::io), "IO");
    EXPECT_EQ (PluginWindow::createProcessorEditor (*node->getProcessor(), PluginWindow::Type::io), nullptr);
}

TEST_F (PluginWindowTest, ProgramListNamesItsRowsAndKeepsItsHeightInBounds)
{
    struct Case
    {
        juce::StringArray names;
        int height;
        juce::StringArray rows;
    };
    juce::StringArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.add ("P" + juce::String (i));
    const std::vector<Case> cases{
        {{"Init", " ", "Lead"}, 75, {"Init", "Unnamed", "Lead"}},
        {twenty, 400, twenty},
        {{}, 25, {}},
    };
    for (const auto& c : cases)
    {
        ProgramsProcessor programs (c.names);
        PluginWindow::ProgramAudioProcessorEditor editor (programs);
        EXPECT_EQ (editor.getWidth(), 400);
        EXPECT_EQ (editor.getHeight(), c.height);

        juce::StringArray rows;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* row = dynamic_cast<juce::PropertyComponent*> (child))
                    rows.add (row->getName());
                collect (*child);
            }
        };
        collect (editor);
        EXPECT_EQ (rows, c.rows);
    }
}

TEST_F (PluginWindowTest, KeysTheEditorLeavesGoToTheMainWindowsContent)
{
    auto content = makeContent (makePreset (1));
    EXPECT_FALSE (content->keyPressed (juce::KeyPress ('x')));

    juce::DocumentWindow mainWindow ("Main", juce::Colours::black, 0, false);
    auto* mainContent = new RecordingMainContent();
    mainWindow.setContentOwned (mainContent, false);
    // Only when the main window is the first top-level window.
    if (juce::TopLevelWindow::getTopLevelWindow (0) != &mainWindow)
        GTEST_SKIP() << "another top-level window comes first";
    EXPECT_TRUE (content->keyPressed (juce::KeyPress ('x')));
    EXPECT_EQ (mainContent->pressed.size(), 1);
}

TEST_F (PluginWindowTest, BuiltInInstrumentsShowTheirEditors)
{
    juce::AudioProcessorGraph graph;
    const auto synth = graph.addNode (InternalPluginFormat::createInternalPluginInstance ("Synthyuvo"));
    const auto drums = graph.addNode (InternalPluginFormat::createInternalPluginInstance ("Drumyuvo"));
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (drums, nullptr);

    PluginWindow synthWindow (makePreset (2, "Synthyuvo"), synth, PluginWindow::Type::normal, true);
    EXPECT_NE (dynamic_cast<SynthyuvoEditor*> (synthWindow.getWindowComponent()->getEditor()), nullptr);
    EXPECT_EQ (synthWindow.getContentComponent()->getLocalBounds(), juce::Rectangle<int> (0, 0, 920, 515));
    writeTestArtefact ("synthyuvo_window.png", synthWindow.getContentComponent()->createComponentSnapshot (
                                                   synthWindow.getContentComponent()->getLocalBounds()));

    PluginWindow drumWindow (makePreset (1, "Drumyuvo"), drums, PluginWindow::Type::normal, true);
    EXPECT_NE (
        dynamic_cast<juce::GenericAudioProcessorEditor*> (drumWindow.getWindowComponent()->getEditor()),
        nullptr);
}
