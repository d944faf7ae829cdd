#include "ui/mappings/AuxMidiSelection.h"
#include "tests/support/ServerWindows.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

namespace
{
juce::StringArray topLevelItems (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        texts.add (items.getItem().text);
    return texts;
}

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (items.getItem().itemID == id)
            return &items.getItem();
    return nullptr;
}

std::vector<int> tickedItems (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (items.getItem().isTicked)
            ids.push_back (items.getItem().itemID);
    return ids;
}

juce::String shownText (AuxMidiSelection& selection)
{
    if (auto* text = dynamic_cast<juce::TextButton*> (&selection.getButton()))
        return text->getButtonText();
    return dynamic_cast<juce::DrawableButton*> (&selection.getButton()) != nullptr ? "<icon>" : "<none>";
}

class AuxMidiSelectionTest : public MappingsTest
{
protected:
    std::unique_ptr<AuxMidiSelection> makeSelection (juce::ValueTree mapping)
    {
        auto selection = std::make_unique<AuxMidiSelection> (mapping);
        selection->setSize (22, 22);
        return selection;
    }
};
} // namespace

TEST_F (AuxMidiSelectionTest, ChoicesAreStoredOnThePresetChannelAndShown)
{
    const struct
    {
        int kind;
        int menuId;
        const char* stored;
        const char* shown;
    } cases[] = {
        {Tilt, auxMidiMenu::controlChange (7), "b3 07 00", "7"},
        {Click, auxMidiMenu::note (60), "93 3c 00", "C3"},
        {Vibrato, auxMidiMenu::pitchBend, "e3 00 00", "PB"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        auto mapping = addMapping (preset, c.kind, {{IDs::midi_learn, true}});
        const auto selection = makeSelection (mapping);
        EXPECT_TRUE (selection->isPulsing());
        EXPECT_EQ (shownText (*selection), "<icon>");
        EXPECT_FALSE (findItem (selection->getMenu(), auxMidiMenu::none)->isEnabled);

        selection->onMenuResult (c.menuId);
        EXPECT_EQ (mapping[IDs::aux_midi].toString(), c.stored);
        EXPECT_FALSE (mapping.hasProperty (IDs::midi_learn));
        EXPECT_FALSE (selection->isPulsing());
        EXPECT_EQ (shownText (*selection), c.shown);
        EXPECT_EQ (tickedItems (selection->getMenu()), std::vector<int>{c.menuId});
        EXPECT_TRUE (findItem (selection->getMenu(), auxMidiMenu::none)->isEnabled);
        EXPECT_EQ (selection->getButton().getBounds(), selection->getLocalBounds());
        EXPECT_FALSE (undoManager.canUndo());

        writeTestArtefact ("aux-midi-" + juce::String (c.shown) + ".png",
                           selection->createComponentSnapshot (selection->getLocalBounds()));

        selection->onMenuResult (auxMidiMenu::none);
        EXPECT_FALSE (mapping.hasProperty (IDs::aux_midi));
        EXPECT_EQ (shownText (*selection), "<icon>");
        EXPECT_TRUE (tickedItems (selection->getMenu()).empty());
        EXPECT_FALSE (findItem (selection->getMenu(), auxMidiMenu::none)->isEnabled);
    }
}

TEST_F (AuxMidiSelectionTest, ALearntMessageIsRewrittenOnTheChannelWithoutVelocity)
{
    preset.setProperty (IDs::midi_channel, 2, nullptr);
    auto mapping = addMapping (preset, Tap);
    const auto selection = makeSelection (mapping);

    selection->onMenuResult (auxMidiMenu::learn);
    EXPECT_TRUE ((bool) mapping[IDs::midi_learn]);
    EXPECT_TRUE (selection->isPulsing());

    // The processor writes what it received and leaves the flag to the selector.
    mapping.setProperty (IDs::aux_midi, "95 40 7f", nullptr);
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "92 40 00");
    EXPECT_FALSE (mapping.hasProperty (IDs::midi_learn));
    EXPECT_FALSE (selection->isPulsing());
    EXPECT_EQ (shownText (*selection), "E3");
    EXPECT_EQ (tickedItems (selection->getMenu()), std::vector<int>{auxMidiMenu::note (0x40)});

    // Bytes that do not read as three leave the text alone and show the icon.
    mapping.setProperty (IDs::aux_midi, "9", nullptr);
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "9");
    EXPECT_EQ (shownText (*selection), "<icon>");
}

TEST_F (AuxMidiSelectionTest, LearnTwiceStopsAndABuiltLearningSelectorPulses)
{
    auto mapping = addMapping (preset, Roll);
    const auto selection = makeSelection (mapping);
    selection->onMenuResult (auxMidiMenu::learn);
    EXPECT_TRUE (selection->isPulsing());
    selection->onMenuResult (auxMidiMenu::learn);
    EXPECT_FALSE (mapping.hasProperty (IDs::midi_learn));
    EXPECT_FALSE (selection->isPulsing());
    EXPECT_EQ (selection->getAlpha(), 1.0f);

    mapping.setProperty (IDs::midi_learn, true, nullptr);
    const auto rebuilt = makeSelection (mapping);
    EXPECT_TRUE (rebuilt->isPulsing());

    selection->onMenuResult (0);
    EXPECT_TRUE ((bool) mapping[IDs::midi_learn]);
}

TEST_F (AuxMidiSelectionTest, MenusPerKind)
{
    const struct
    {
        int kind;
        const char* items;
    } cases[] = {
        {Tilt, "None, Pitch Bend, CC, Learn"},
        {Vibrato, "None, Pitch Bend, CC, Learn"},
        {Tap, "None, CC, Note, Learn"},
        {Click, "None, CC, Note, Learn"},
    };
    for (const auto& c : cases)
    {
        const auto selection = makeSelection (addMapping (preset, c.kind));
        EXPECT_EQ (topLevelItems (selection->getMenu()).joinIntoString (", "), c.items) << c.kind;
    }

    const auto tap = makeSelection (addMapping (preset, Tap, {{IDs::aux_midi, "90 3d 00"}}));
    EXPECT_EQ (findItem (tap->getMenu(), auxMidiMenu::note (0))->text, "C-2");
    EXPECT_EQ (findItem (tap->getMenu(), auxMidiMenu::note (61))->text, "C#3");
    EXPECT_EQ (findItem (tap->getMenu(), auxMidiMenu::controlChange (127))->text, "127");
    EXPECT_EQ (tickedItems (tap->getMenu()), std::vector<int>{auxMidiMenu::note (61)});
    EXPECT_TRUE (findItem (tap->getMenu(), auxMidiMenu::none)->isEnabled);
}

TEST_F (AuxMidiSelectionTest, ChannelOutsideTheNibbleStaysOutOfTheStatus)
{
    const std::pair<int, const char*> cases[] = {{-1, "bf 07 00"}, {16, "b0 07 00"}, {15, "bf 07 00"}};
    for (const auto& [channel, stored] : cases)
    {
        preset.setProperty (IDs::midi_channel, channel, nullptr);
        auto mapping = addMapping (preset, Pan);
        const auto selection = makeSelection (mapping);
        selection->onMenuResult (auxMidiMenu::controlChange (7));
        EXPECT_EQ (mapping[IDs::aux_midi].toString(), stored) << channel;
    }
}

TEST_F (AuxMidiSelectionTest, AnAnswerAfterTheSelectorIsGoneDoesNothing)
{
    auto mapping = addMapping (preset, Tilt, {{IDs::aux_midi, "b3 07 00"}});
    juce::Component window;
    window.setSize (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (activateOnServer (window));

    auto selection = makeSelection (mapping);
    window.addAndMakeVisible (*selection);
    selection->getButton().triggerClick();
    ASSERT_NE (waitForMenu(), nullptr);

    // "None" is the first enabled item: its answer would remove the message.
    chooseFirstMenuItem();
    selection.reset();
    // The menu goes and its answer, if any, is delivered.
    EXPECT_TRUE (messageLoop::runUntil ([] { return openMenu() == nullptr; }));
    pump();
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "b3 07 00");
    EXPECT_EQ (openMenu(), nullptr);
}
