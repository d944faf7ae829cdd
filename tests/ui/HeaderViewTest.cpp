#include "ui/views/HeaderView.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "processor/BuiltInInstruments.h"
#include "processor/PresetBank.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/CapturingProcessor.h"
#include "tests/ui/RecordingProcessor.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/views/MainView.h"

namespace
{
// The three kinds of node the header edits, in a tree as the processor keeps it.
struct HeaderTree
{
    HeaderTree()
    {
        bank.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, "b0"}}), nullptr);
        bank.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, "b1"}, {IDs::custom_preset_name, "Lead"}}),
                          nullptr);
        root.appendChild (bank, nullptr);

        auto devices = root.getOrCreateChildWithName (IDs::DEVICES, nullptr);
        controller = makeControllerNode ("aa:01", "Left");
        devices.appendChild (controller, nullptr);
        auto own = controller.getChildWithName (IDs::PRESET_BANK);
        for (auto index = 0; index < 3; ++index)
            own.appendChild (
                juce::ValueTree (IDs::PRESET, {{IDs::id, "c" + juce::String (index)},
                                               {IDs::custom_preset_name, "Own " + juce::String (index)}}),
                nullptr);
        auto yuvofront = controller.getChildWithName (IDs::YUVOFRONT);
        yuvofront.setProperty (IDs::accumulative_movements, false, nullptr);
        yuvofront.appendChild (juce::ValueTree (IDs::MAPPING, {{IDs::id, "m"}, {IDs::type, 19}}), nullptr);
    }

    juce::ValueTree bankPreset() { return bank.getChild (1); }
    juce::ValueTree controllerPreset() { return controller.getChildWithName (IDs::PRESET_BANK).getChild (2); }
    juce::ValueTree yuvofront() { return controller.getChildWithName (IDs::YUVOFRONT); }

    juce::ValueTree root{IDs::KESTROVA};
    juce::ValueTree bank{IDs::PRESET_BANK, {{IDs::name, "Stage"}, {IDs::selected_id, "b1"}}};
    juce::ValueTree controller;
};

// Paints the window's background behind a header, as the main view does, for screenshots.
struct Backdrop : juce::Component
{
    explicit Backdrop (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
    }
    void paint (juce::Graphics& g) override { g.fillAll (Palette::windowBackground); }
};

class HeaderViewTest : public ViewTest
{
protected:
    std::unique_ptr<HeaderView> build (juce::ValueTree node)
    {
        auto header = std::make_unique<HeaderView> (node, undoManager, knownPlugins);
        header->setSize (700, 65);
        return header;
    }

    static void screenshot (const char* name, HeaderView& header)
    {
        Backdrop backdrop (header);
        writeTestArtefact (name, backdrop.createComponentSnapshot (backdrop.getLocalBounds()));
        backdrop.removeChildComponent (&header);
    }

    HeaderTree tree;
    juce::UndoManager undoManager;
    juce::KnownPluginList knownPlugins;
};
} // namespace

TEST_F (HeaderViewTest, TheKindOfNodeDecidesTheControlsAndCaption)
{
    struct Case
    {
        const char* what;
        std::function<juce::ValueTree (HeaderTree&)> node;
        HeaderKind kind;
        bool pluginControls, reset, midi, presetSettings;
        const char* caption;
        const char* number;
        const char* name;
        const char* screenshot;
    };
    const auto emptyOwnBank = [] (HeaderTree& t)
    {
        auto own = t.controller.getChildWithName (IDs::PRESET_BANK);
        own.removeAllChildren (nullptr);
        return own;
    };
    const Case cases[] = {
        {"bank preset", &HeaderTree::bankPreset, HeaderKind::bankPreset, true, false, true, true, "", "2. ",
         "Lead", "header-bank-preset.png"},
        {"controller preset", &HeaderTree::controllerPreset, HeaderKind::controllerPreset, false, true, true,
         true, "Standalone Mode Editor", "3. ", "Own 2", "header-controller-preset.png"},
        {"controller mode", &HeaderTree::yuvofront, HeaderKind::controllerMode, false, true, false, true,
         "Yuvofront Mode Editor", "", "Yuvofront", "header-yuvofront.png"},
        {"a controller's empty bank", emptyOwnBank, HeaderKind::controllerBank, false, false, false, false,
         "Standalone Mode Editor", "", "Standalone preset bank (no presets yet)", "header-empty-bank.png"},
        {"other node under a controller",
         [] (HeaderTree& t) { return t.controller.getChildWithName (IDs::YUVOFRONT).getChild (0); },
         HeaderKind::otherUnderController, false, false, false, true, "Standalone Mode Editor", "", "",
         nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto node = c.node (tree);
        EXPECT_EQ (headerKind (node), c.kind);
        EXPECT_EQ (headerControls (node).caption, c.caption);

        auto header = build (node);
        EXPECT_EQ (header->getPluginChooser().isVisible(), c.pluginControls);
        EXPECT_EQ (header->getPluginWindowButton().isVisible(), c.pluginControls);
        EXPECT_EQ (header->getOpenByDefaultButton().isVisible(), c.pluginControls);
        EXPECT_EQ (header->getResetButton().isVisible(), c.reset);
        EXPECT_EQ (header->getMidiControl().isVisible(), c.midi);
        EXPECT_EQ (header->getActivateByDefaultButton().isVisible(), c.presetSettings);
        EXPECT_EQ (header->getMovementModeButton().isVisible(), c.presetSettings);
        EXPECT_EQ (header->getNameLabel().getText(), c.name);
        EXPECT_FALSE (header->getNameLabel().isEditableOnSingleClick());
        EXPECT_EQ (header->getNameLabel().isEditableOnDoubleClick(), node.hasType (IDs::PRESET));

        // The 34-pixel band sits in the middle of the 65 pixels; a controller's reset gets 100 pixels.
        if (c.presetSettings)
        {
            EXPECT_EQ (header->getMovementModeButton().getHeight(), 26);
        }
        if (c.reset)
        {
            EXPECT_EQ (header->getResetButton().getWidth(), 92);
        }

        if (c.screenshot != nullptr)
            screenshot (c.screenshot, *header);
    }
}

TEST_F (HeaderViewTest, TheChooserShowsThePluginAndPostsWhatIsChosenThroughTheMainView)
{
    CapturingProcessor processor;
    for (const auto* name : {"Alpha", "Beta", "Gamma"})
        processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
    auto bank = replaceBank (processor, {makeTestPreset ("p", "Beta"), makeTestPreset ("q", {})});
    bank.setProperty (IDs::selected_id, "p", nullptr);
    processor.getModel().getState().setProperty (IDs::analytics_enabled, false, nullptr);
    processor.getModel().getState().setProperty (IDs::virtual_midi_driver_version, "1.0", nullptr);
    pump();

    const auto types = processor.getPluginHost().getKnownPlugins().getTypes();
    const auto betaId = findPluginMenuItem (types, bank.getChild (0).getChildWithName (IDs::PLUGIN));
    ASSERT_GT (betaId, 0);
    EXPECT_EQ (findPluginMenuItem (types, juce::ValueTree (IDs::PLUGIN, {{IDs::id, "Test-Delta"}})), 0);

    MainView mainView (processor, processor.getModel().getState(), processor.getModel().getUndoManager());
    mainView.setSize (830, 670);
    auto& chooser = mainView.getHeader().getPluginChooser();
    EXPECT_EQ (chooser.getSelectedId(), betaId);
    EXPECT_EQ (chooser.getText(), "Beta");
    EXPECT_TRUE (chooser.isItemEnabled (MidiStuff::noneItemId));

    const auto gammaId = findPluginMenuItem (
        types, juce::ValueTree (IDs::PLUGIN,
                                {{IDs::id, TestPluginFormat::describe ("Gamma").createIdentifierString()}}));
    chooser.setSelectedId (gammaId);
    pump();
    chooser.setSelectedId (MidiStuff::noneItemId);
    pump();
    EXPECT_EQ (chooser.getSelectedId(), 0);
    EXPECT_EQ (chooser.getTextWhenNothingSelected(), "Select plugin");
    EXPECT_FALSE (chooser.isItemEnabled (MidiStuff::noneItemId));

    mainView.getHeader().getPluginWindowButton().triggerClick();
    pump();
    const juce::StringArray expected{"add " + juce::String (gammaId), "add 0", "window"};
    EXPECT_EQ (processor.posted, expected);

    // A preset without a plug-in cannot choose "None".
    bank.setProperty (IDs::selected_id, "q", nullptr);
    EXPECT_FALSE (mainView.getHeader().getPluginChooser().isItemEnabled (MidiStuff::noneItemId));

    // Outside a main view the commands have nowhere to go.
    processor.posted.clear();
    HeaderView alone (bank.getChild (0), processor.getModel().getUndoManager(),
                      processor.getPluginHost().getKnownPlugins());
    alone.getPluginChooser().setSelectedId (gammaId);
    alone.getPluginWindowButton().triggerClick();
    pump();
    EXPECT_TRUE (processor.posted.isEmpty());
}

// The header names the plug-in that plays: the shipped banks name the built-in instruments with other
// hash digits than this version makes.
TEST_F (HeaderViewTest, ThePluginIsFoundByTheRuleThatMakesIt)
{
    juce::OwnedArray<juce::PluginDescription> builtIn;
    getBuiltInInstrumentTypes (builtIn);
    for (const auto* type : builtIn)
        knownPlugins.addType (*type);
    knownPlugins.addType (TestPluginFormat::describe ("Alpha"));
    const auto types = knownPlugins.getTypes();

    struct Case
    {
        const char* what;
        juce::String id;
        juce::String shown;
    };
    const Case cases[] = {
        {"exact identifier", TestPluginFormat::describe ("Alpha").createIdentifierString(), "Alpha"},
        {"built-in instrument by its name", "Internal-Synthyuvo-9b6f12c5-b26ef015", "Synthyuvo"},
        {"the other one", "Internal-Drumyuvo-9267945b-f434e3bf", "Drumyuvo"},
        {"missing plug-in", "Test-Delta-1-2", "Select plugin"},
        {"missing built-in instrument", "Internal-Pianoyuvo-1-2", "Select plugin"},
        {"another format of the same name", "VST3-Synthyuvo-1-2", "Select plugin"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto preset = tree.bankPreset();
        preset.removeChild (preset.getChildWithName (IDs::PLUGIN), nullptr);
        preset.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, c.id}, {IDs::name, "stored name"}}),
                            nullptr);

        const auto item = findPluginMenuItem (types, preset.getChildWithName (IDs::PLUGIN));
        EXPECT_EQ (item != 0, c.shown != "Select plugin");
        const auto header = build (preset);
        const auto& chooser = header->getPluginChooser();
        EXPECT_EQ (chooser.getSelectedId(), item);
        EXPECT_EQ (chooser.getSelectedId() != 0 ? chooser.getText() : chooser.getTextWhenNothingSelected(),
                   c.shown);
    }
    EXPECT_EQ (findPluginMenuItem (types, {}), 0);

    // Every preset of the shipped bank that plays an instrument names it.
    auto instruments = 0;
    for (const auto& preset : createDefaultPresetBank())
    {
        const auto plugin = preset.getChildWithName (IDs::PLUGIN);
        if (!plugin.isValid())
            continue;
        ++instruments;
        SCOPED_TRACE (plugin[IDs::id].toString());
        const auto header = build (preset);
        EXPECT_NE (header->getPluginChooser().getSelectedId(), 0);
        EXPECT_EQ (header->getPluginChooser().getText(), plugin[IDs::name].toString());
    }
    EXPECT_EQ (instruments, 13);
}

TEST_F (HeaderViewTest, WithoutKnownPluginsOnlyTheDisabledNoneIsOffered)
{
    auto header = build (tree.bankPreset());
    auto& chooser = header->getPluginChooser();
    EXPECT_EQ (chooser.getNumItems(), 1);
    EXPECT_FALSE (chooser.isItemEnabled (MidiStuff::noneItemId));
    EXPECT_EQ (chooser.getSelectedId(), 0);
}

TEST_F (HeaderViewTest, ANameUnderAControllerKeepsSixteenBytes)
{
    const auto twentyTwoByteCharacters = juce::String::fromUTF8 (
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    struct Case
    {
        const char* what;
        juce::ValueTree preset;
        juce::String typed;
        int storedBytes;
    };
    const Case cases[] = {
        {"controller preset, ASCII", tree.controllerPreset(), "abcdefghijklmnopqrst", 16},
        {"controller preset, two-byte characters", tree.controllerPreset(), twentyTwoByteCharacters, 16},
        {"bank preset", tree.bankPreset(), "abcdefghijklmnopqrst", 20},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto header = build (c.preset);
        auto& name = header->getNameLabel();
        name.showEditor();
        auto* editor = name.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ({});
        editor->insertTextAtCaret (c.typed);
        EXPECT_EQ ((int) editor->getText().getNumBytesAsUTF8(), c.storedBytes);
        name.hideEditor (false);
        EXPECT_EQ ((int) c.preset[IDs::custom_preset_name].toString().getNumBytesAsUTF8(), c.storedBytes);
        EXPECT_EQ (name.getText(), c.preset[IDs::custom_preset_name].toString());
    }

    // An emptied name falls back to the preset's default name.
    auto header = build (tree.bankPreset());
    header->getNameLabel().setText ({}, juce::sendNotificationSync);
    EXPECT_FALSE (tree.bankPreset().hasProperty (IDs::custom_preset_name));
    EXPECT_EQ (header->getNameLabel().getText(), "New Preset");
}

TEST_F (HeaderViewTest, ButtonsWriteWithUndoAndFollowTheTreeBack)
{
    auto preset = tree.bankPreset();
    preset.setProperty (IDs::accumulative_movements, true, nullptr);
    auto header = build (preset);
    auto& mode = header->getMovementModeButton();
    EXPECT_EQ (mode.getButtonText(), "Rel");

    undoManager.beginNewTransaction();
    mode.triggerClick();
    pump();
    EXPECT_FALSE ((bool) preset[IDs::accumulative_movements]);
    EXPECT_EQ (mode.getButtonText(), "Abs");
    undoManager.undo();
    EXPECT_EQ (mode.getButtonText(), "Rel");

    // The two toggles show an undo at once.
    struct Toggle
    {
        juce::DrawableButton& button;
        const juce::Identifier& property;
    };
    for (const auto& toggle : {Toggle{header->getOpenByDefaultButton(), IDs::open_by_default},
                               Toggle{header->getActivateByDefaultButton(), IDs::active_by_default}})
    {
        SCOPED_TRACE (toggle.property.toString());
        undoManager.beginNewTransaction();
        toggle.button.triggerClick();
        pump();
        EXPECT_TRUE ((bool) preset[toggle.property]);
        EXPECT_TRUE (toggle.button.getToggleState());
        undoManager.undo();
        EXPECT_FALSE ((bool) preset[toggle.property]);
        EXPECT_FALSE (toggle.button.getToggleState());
    }
}

TEST_F (HeaderViewTest, ResetReplacesWithTheDefaultsAndUndoBringsTheOldBack)
{
    struct Case
    {
        const char* what;
        juce::ValueTree node;
        std::function<void()> expectDefault;
    };
    const auto controller = tree.controller;
    const Case cases[] = {
        {"controller preset", tree.controllerPreset(),
         [controller]
         {
             const auto banks = getChildrenOfType (controller, IDs::PRESET_BANK);
             ASSERT_EQ (banks.size(), 1u);
             const auto& bank = banks.front();
             EXPECT_EQ (bank[IDs::name].toString(), "Standalone preset bank");
             ASSERT_EQ (bank.getNumChildren(), 1);
             const auto preset = bank.getChild (0);
             EXPECT_EQ (preset[IDs::custom_preset_name].toString(), "New Preset");
             EXPECT_EQ (bank[IDs::selected_id].toString(), preset[IDs::id].toString());
             EXPECT_TRUE ((bool) preset[IDs::active_by_default]);
             EXPECT_TRUE ((bool) preset[IDs::accumulative_movements]);
         }},
        {"controller mode", tree.yuvofront(),
         [controller]
         {
             const auto yuvofront = controller.getChildWithName (IDs::YUVOFRONT);
             EXPECT_TRUE ((bool) yuvofront[IDs::accumulative_movements]);
             EXPECT_TRUE ((bool) yuvofront[IDs::active_by_default]);
             juce::Array<int> outputs;
             for (const auto& mapping : getChildrenOfType (yuvofront, IDs::MAPPING))
                 outputs.add ((int) mapping[IDs::yuvofront_output_id]);
             EXPECT_EQ (outputs, juce::Array<int> ({16, 17, 18, 19, 20, 21}));
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = tree.controller.toXmlString();
        auto header = build (c.node);
        undoManager.beginNewTransaction();
        header->getResetButton().triggerClick();
        pump();
        c.expectDefault();

        header.reset();
        undoManager.undo();
        EXPECT_EQ (tree.controller.toXmlString(), before);
    }
}

TEST_F (HeaderViewTest, HeaderButtonsDrawABackgroundOnlyWhenToggledOn)
{
    HeaderLookAndFeel headerLook;
    juce::TextButton button;
    button.setLookAndFeel (&headerLook);
    button.setSize (20, 20);

    const auto centre = [&button]
    { return button.createComponentSnapshot (button.getLocalBounds(), true).getPixelAt (10, 10); };
    EXPECT_EQ (centre().getAlpha(), 0);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centre(), Palette::accent);

    const auto accent = Palette::accent;
    EXPECT_EQ (HeaderLookAndFeel::backgroundFill (accent, true, true, false), accent.contrasting (0.2f));
    EXPECT_EQ (HeaderLookAndFeel::backgroundFill (accent, true, false, true), accent.contrasting (0.05f));
    EXPECT_FALSE (HeaderLookAndFeel::backgroundFill (accent, false, true, true).has_value());
    button.setLookAndFeel (nullptr);
}

TEST_F (HeaderViewTest, ThePopupsDropDownsShowTheirTextOverTheWholeBox)
{
    HeaderLookAndFeel headerLook;
    NoComboBoxIconLookAndFeel popupLook;
    for (auto* look : std::initializer_list<juce::LookAndFeel*>{&headerLook, &popupLook})
    {
        ExtendedComboBox box;
        box.setLookAndFeel (look);
        box.setBounds (0, 0, 71, 22);
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getMinimumHorizontalScale(), 1.0f);
        // The chooser keeps room for its menu icon at the left; the popup's boxes have none.
        EXPECT_EQ (label->getX() == 0, look == &popupLook);
        EXPECT_EQ (label->getWidth() == 71, look == &popupLook);
        box.setLookAndFeel (nullptr);
    }
}

TEST_F (HeaderViewTest, TheTitleIsRenamedAfterADoubleClickNotASingleOne)
{
    auto header = build (tree.bankPreset());
    auto& name = header->getNameLabel();
    ASSERT_GT (name.getWidth(), 10);

    // A single click leaves the name alone: the next shortcut must not type into it.
    juce::Component& clicked = name;
    clicked.mouseDown (makeClick (name));
    clicked.mouseUp (makeClick (name));
    EXPECT_FALSE (name.isBeingEdited());

    clicked.mouseDoubleClick (makeClick (name));
    EXPECT_TRUE (name.isBeingEdited());
    name.hideEditor (true);
}
