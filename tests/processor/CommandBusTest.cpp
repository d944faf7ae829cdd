#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "processor/CommandMessages.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBank.h"
#include "tests/processor/AlertTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr auto replaceWarning =
    "This will overwrite the current preset bank. Please make sure you've saved your progress.";

// A controller slot that is being edited: the bank commands then act on its own bank.
juce::ValueTree addEditedController (KestrovaAudioProcessor& processor)
{
    juce::ValueTree bank (IDs::PRESET_BANK);
    bank.setProperty (IDs::name, "On the controller", nullptr);
    bank.appendChild (createPresetTree ("Standalone"), nullptr);

    juce::ValueTree yuvo (IDs::YUVO);
    yuvo.setProperty (IDs::selected, true, nullptr);
    yuvo.setProperty (IDs::editing, IDs::STANDALONE.toString(), nullptr);
    yuvo.appendChild (bank, nullptr);
    processor.getDevicesTree().addChild (yuvo, 0, nullptr);
    return yuvo;
}

juce::ValueTree makeBank (const juce::String& name, int numPresets)
{
    juce::ValueTree bank (IDs::PRESET_BANK);
    bank.setProperty (IDs::name, name, nullptr);
    for (auto i = 0; i < numPresets; ++i)
        bank.appendChild (createPresetTree ("Preset " + juce::String (i)), nullptr);
    return bank;
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (CommandBus, ALoadedBankReplacesTheCurrentBankWhereItStandsOnlyAfterOk)
{
    struct Case
    {
        const char* name;
        bool onController;
        int result;
    };
    for (const auto& c : {Case{"main bank, Ok", false, 1}, Case{"main bank, Cancel", false, 0},
                          Case{"controller bank, Ok", true, 1}, Case{"controller bank, Cancel", true, 0}})
    {
        SCOPED_TRACE (c.name);
        KestrovaAudioProcessor processor (createTestServices());
        const auto controller = c.onController ? addEditedController (processor) : juce::ValueTree();
        const auto mainBank = processor.getModel().getState().getChildWithName (IDs::PRESET_BANK);
        const auto current = processor.getCurrentPresetBank();
        const auto loaded = makeBank ("From a file", 2);

        processor.handleMessage (LoadNewPresetBank (loaded, {}));
        auto* alert = findOpenAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Load a Preset Bank");
        EXPECT_EQ (getAlertMessage (*alert), replaceWarning);
        EXPECT_EQ (processor.getCurrentPresetBank(), current);
        dismissAlert (c.result);

        if (c.result != 1)
        {
            EXPECT_EQ (processor.getCurrentPresetBank(), current);
            continue;
        }
        EXPECT_EQ (processor.getCurrentPresetBank(), loaded);
        EXPECT_FALSE (current.getParent().isValid());
        EXPECT_EQ (processor.getCurrentPreset(), loaded.getChild (0));
        if (c.onController)
        {
            EXPECT_EQ (controller.getChildWithName (IDs::PRESET_BANK), loaded);
            EXPECT_EQ (processor.getModel().getState().getChildWithName (IDs::PRESET_BANK), mainBank);
        }
        else
        {
            EXPECT_EQ (processor.getModel().getState().getChild (
                           processor.getModel().getState().getNumChildren() - 1),
                       loaded);
        }
    }
}

TEST (CommandBus, ATreeThatIsNotABankIsRefusedAndTheBankStays)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
    };
    for (const auto& c :
         {Case{"a preset", createPresetTree ("Lonely")},
          Case{"a whole model", juce::ValueTree (IDs::KESTROVA)}, Case{"nothing", juce::ValueTree()}})
    {
        SCOPED_TRACE (c.name);
        KestrovaAudioProcessor processor (createTestServices());
        const auto current = processor.getCurrentPresetBank();
        const auto numChildren = processor.getModel().getState().getNumChildren();

        processor.handleMessage (LoadNewPresetBank (c.tree, {}));
        auto* alert = findOpenAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Load a Preset Bank");
        EXPECT_EQ (getAlertMessage (*alert), "This file does not hold a preset bank.");
        dismissAlert (1);

        EXPECT_EQ (findOpenAlert(), nullptr);
        EXPECT_EQ (processor.getCurrentPresetBank(), current);
        EXPECT_EQ (processor.getModel().getState().getNumChildren(), numChildren);
        EXPECT_FALSE (c.tree.getParent().isValid());
    }
}

TEST (CommandBus, ALoadedBankGetsAPresetAndPresetIdsBeforeTheUserIsAsked)
{
    KestrovaAudioProcessor processor (createTestServices());

    const auto empty = makeBank ("Empty", 0);
    processor.handleMessage (LoadNewPresetBank (empty, {}));
    ASSERT_EQ (empty.getNumChildren(), 1);
    EXPECT_TRUE (empty.getChild (0).hasType (IDs::PRESET));
    EXPECT_EQ (empty.getChild (0)[IDs::name].toString(), "");
    EXPECT_EQ (empty.getChild (0)[IDs::id].toString().length(), 32);
    dismissAlert (1);
    EXPECT_EQ (processor.getCurrentPreset(), empty.getChild (0));

    auto withoutIds = makeBank ("Without ids", 3);
    withoutIds.getChild (0).removeProperty (IDs::id, nullptr);
    withoutIds.getChild (1).setProperty (IDs::id, "", nullptr);
    const auto keptId = withoutIds.getChild (2)[IDs::id].toString();
    processor.handleMessage (LoadNewPresetBank (withoutIds, {}));
    const auto first = withoutIds.getChild (0)[IDs::id].toString();
    const auto second = withoutIds.getChild (1)[IDs::id].toString();
    EXPECT_EQ (first.length(), 32);
    EXPECT_EQ (second.length(), 32);
    EXPECT_NE (first, second);
    EXPECT_EQ (withoutIds.getChild (2)[IDs::id].toString(), keptId);
    dismissAlert (1);
    EXPECT_EQ (processor.getCurrentPreset(), withoutIds.getChild (0));
}

TEST (CommandBus, AddPluginReplacesTheCurrentPresetsPluginWithTheChosenMenuItem)
{
    struct Case
    {
        const char* name;
        // The menu item id, given the ids of the menu's items by plug-in name.
        std::function<int (const std::map<juce::String, int>&)> itemId;
        juce::String expectedPlugin;
        bool expectChange;
    };
    const std::vector<Case> cases{
        {"None", [] (const auto&) { return 0; }, {}, true},
        {"another plug-in", [] (const auto& ids) { return ids.at ("Beta"); }, "Beta", true},
        {"an item past the list", [] (const auto& ids) { return ids.at ("Beta") + 100; }, "Alpha", false},
        {"the plug-in already there", [] (const auto& ids) { return ids.at ("Alpha"); }, "Alpha", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KestrovaAudioProcessor processor (createTestServices());
        for (const auto* name : {"Alpha", "Beta"})
            processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
        auto bank = replaceBank (processor, {makeTestPreset ("keys", "Alpha")});
        bank.setProperty (IDs::selected_id, "keys", nullptr);
        processor.prepareToPlay (44100.0, 64);
        const auto preset = processor.getCurrentPreset();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getNodeForPreset (preset) != nullptr; }));
        const auto alphaNode = processor.getNodeForPreset (preset);

        juce::PopupMenu menu;
        juce::KnownPluginList::addToMenu (menu, processor.getPluginHost().getKnownPlugins().getTypes(),
                                          juce::KnownPluginList::sortAlphabetically);
        std::map<juce::String, int> ids;
        for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
            ids[item.getItem().text] = item.getItem().itemID;

        ChangeCounter changes;
        processor.addChangeListener (&changes);
        processor.handleMessage (AddPlugin (c.itemId (ids)));
        pumpMessagesUntil (
            [&]
            {
                const auto node = processor.getNodeForPreset (preset);
                return c.expectedPlugin.isEmpty()
                           ? changes.count > 0
                           : node != nullptr && node->getProcessor()->getName() == c.expectedPlugin;
            });
        messageLoop::deliverPosted (2);
        processor.removeChangeListener (&changes);

        EXPECT_EQ (preset.getChildWithName (IDs::PLUGIN).isValid(), c.expectedPlugin.isNotEmpty());
        EXPECT_EQ (changes.count > 0, c.expectChange);
        const auto node = processor.getNodeForPreset (preset);
        if (c.expectedPlugin.isEmpty())
        {
            EXPECT_EQ (node, nullptr);
            continue;
        }
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->getProcessor()->getName(), c.expectedPlugin);
        EXPECT_EQ (node == alphaNode, c.expectedPlugin == "Alpha");
    }
}

// Another plug-in is one step of the history: undone, the previous one comes back with its sound and
// the mappings' targets; redone, the chosen one again; as often as the user goes back and forth.
TEST (CommandBus, ChangingThePluginIsOneUndoableStepThatKeepsSoundAndTargets)
{
    KestrovaAudioProcessor processor (createTestServices());
    for (const auto* name : {"Alpha", "Beta"})
        processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
    auto bank = replaceBank (processor, {makeTestPreset ("keys", "Alpha")});
    bank.setProperty (IDs::selected_id, "keys", nullptr);
    auto preset = processor.getCurrentPreset();
    preset.appendChild (
        juce::ValueTree (IDs::MAPPING,
                         {{IDs::id, "m"}, {IDs::parameter_id, "Cutoff"}, {IDs::parameter_name, "Cutoff"}}),
        nullptr);
    processor.prepareToPlay (44100.0, 64);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return getTestPlugin (processor, preset) != nullptr; }));
    getTestPlugin (processor, preset)->stateText = "played with";
    processor.getModel().getUndoManager().clearUndoHistory();

    const auto playing = [&]
    {
        auto* plugin = getTestPlugin (processor, preset);
        return plugin != nullptr ? plugin->getName() : juce::String();
    };
    const auto arrives = [&] (const juce::String& name)
    {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return playing() == name; })) << name;
        messageLoop::deliverPosted (2);
    };
    const auto mapping = preset.getChildWithName (IDs::MAPPING);

    juce::PopupMenu menu;
    juce::KnownPluginList::addToMenu (menu, processor.getPluginHost().getKnownPlugins().getTypes(),
                                      juce::KnownPluginList::sortAlphabetically);
    int beta = 0;
    for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
        if (item.getItem().text == "Beta")
            beta = item.getItem().itemID;
    processor.handleMessage (AddPlugin (beta));
    arrives ("Beta");

    for (auto round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_FALSE (mapping.hasProperty (IDs::parameter_id));

        ASSERT_TRUE (processor.getModel().getUndoManager().undo());
        arrives ("Alpha");
        EXPECT_EQ (getTestPlugin (processor, preset)->stateText, "played with");
        EXPECT_EQ (mapping[IDs::parameter_id].toString(), "Cutoff");
        EXPECT_EQ (mapping[IDs::parameter_name].toString(), "Cutoff");
        EXPECT_EQ (preset.getNumChildren(), 2);

        ASSERT_TRUE (processor.getModel().getUndoManager().redo());
        arrives ("Beta");
    }
    EXPECT_FALSE (processor.getModel().getUndoManager().canRedo());
    ASSERT_TRUE (processor.getModel().getUndoManager().undo());
    EXPECT_FALSE (processor.getModel().getUndoManager().canUndo());
    arrives ("Alpha");
}
