#include "ui/views/MidiStuff.h"
#include "core/IdentifiersModel.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "lookandfeel/Palette.h"
#include "tests/support/TestArtefacts.h"
#include "tests/support/TestPaths.h"
#include "tests/ui/CapturingProcessor.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/views/HeaderView.h"

namespace
{
using Popup = MidiStuff::PopupComponent;

class MidiStuffTest : public ViewTest
{
protected:
    juce::ValueTree preset{IDs::PRESET, {{IDs::id, "p"}}};
    juce::UndoManager undoManager;
};

// A press at a point of the screen, as the desktop hands it to a global mouse listener.
juce::MouseEvent pressAt (juce::Component& screen, juce::Point<int> point)
{
    auto event = makeClick (screen);
    return event.withNewPosition (point);
}
} // namespace

TEST_F (MidiStuffTest, StoredValuesMapToItemsAndBack)
{
    struct Case
    {
        const juce::Identifier& property;
        juce::var stored; // void: absent
        int itemId;
    };
    const Case cases[] = {
        {IDs::midi_channel, {}, 1},     {IDs::midi_channel, 15, 16}, {IDs::midi_channel, 16, 0},
        {IDs::midi_channel, -1, 0},     {IDs::midi_program, {}, 0},  {IDs::midi_program, 0, 1},
        {IDs::midi_program, 127, 128},  {IDs::midi_program, 128, 0}, {IDs::midi_bank_msb, -4, 0},
        {IDs::midi_bank_lsb, "12", 13},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree node (IDs::PRESET);
        if (!c.stored.isVoid())
            node.setProperty (c.property, c.stored, nullptr);
        EXPECT_EQ (midiItemId (node, c.property), c.itemId)
            << c.property.toString() << " " << c.stored.toString();
    }

    EXPECT_EQ (midiValue (1), 0);
    EXPECT_EQ (midiValue (128), 127);
    EXPECT_EQ (midiValue (MidiStuff::noneItemId), std::nullopt);
    EXPECT_EQ (midiValue (0), std::nullopt);
}

TEST_F (MidiStuffTest, ChoicesWriteWithUndoAndTheBoxesFollowTheTree)
{
    preset.setProperty (IDs::midi_bank_msb, 5, nullptr);
    Popup popup (preset, undoManager);
    auto& channel = popup.getBox (IDs::midi_channel);
    auto& bankMsb = popup.getBox (IDs::midi_bank_msb);
    juce::Component screen;
    screen.setBounds (0, 0, 4000, 4000);
    EXPECT_EQ (channel.getText(), "1");
    EXPECT_EQ (bankMsb.getText(), "6");
    EXPECT_EQ (popup.getBox (IDs::midi_program).getSelectedId(), 0);

    undoManager.beginNewTransaction();
    channel.setSelectedId (16, juce::sendNotificationSync);
    EXPECT_EQ ((int) preset[IDs::midi_channel], 15);

    undoManager.beginNewTransaction();
    bankMsb.setSelectedId (MidiStuff::noneItemId, juce::sendNotificationSync);
    EXPECT_FALSE (preset.hasProperty (IDs::midi_bank_msb));
    EXPECT_EQ (bankMsb.getSelectedId(), 0);

    undoManager.undo();
    EXPECT_EQ ((int) preset[IDs::midi_bank_msb], 5);
    EXPECT_EQ (bankMsb.getText(), "6");
    undoManager.undo();
    EXPECT_EQ (channel.getText(), "1");

    popup.setSize (150, 120);
    EXPECT_EQ (popup.getLearnButton().getBounds(), juce::Rectangle<int> (4, 92, 142, 24));
    EXPECT_EQ (bankMsb.getBounds(), juce::Rectangle<int> (75, 26, 71, 22));
    writeTestArtefact ("midi-popup.png", popup.createComponentSnapshot (popup.getLocalBounds()));
}

TEST_F (MidiStuffTest, BuildingAHeaderOverValuesOutOfRangeWritesNothing)
{
    const auto xml = juce::parseXML (
        juce::File (test_paths::fixtures).getChildFile ("views").getChildFile ("midi-out-of-range.xml"));
    ASSERT_NE (xml, nullptr);
    auto odd = juce::ValueTree::fromXml (*xml);
    juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::selected_id, "odd"}});
    bank.appendChild (odd, nullptr);
    const auto before = odd.toXmlString();

    juce::KnownPluginList noPlugins;
    {
        HeaderView header (odd, undoManager, noPlugins);
        pump();
        auto& popup = header.getMidiControl().getPopup();
        for (const auto& property : Popup::settings())
            EXPECT_EQ (popup.getBox (property).getSelectedId(), 0) << property.toString();
        EXPECT_EQ (popup.getBox (IDs::midi_program).getTextWhenNothingSelected(), "None");
    }
    EXPECT_EQ (odd.toXmlString(), before);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (MidiStuffTest, LearnPulsesUntilAProgramChangeArrives)
{
    CapturingProcessor processor;
    auto bank = replaceBank (processor, {makeTestPreset ("p", {})});
    bank.setProperty (IDs::selected_id, "p", nullptr);
    auto current = bank.getChild (0);

    Popup popup (current, processor.getModel().getUndoManager());
    auto& learn = popup.getLearnButton();
    learn.triggerClick();
    pump();
    EXPECT_TRUE ((bool) current[IDs::midi_learn]);
    EXPECT_TRUE (popup.isPulsing());

    // Bank selects are taken and learning goes on; a program change ends it.
    processor.learnMidi (juce::MidiMessage::controllerEvent (1, 0, 9));
    EXPECT_EQ (popup.getBox (IDs::midi_bank_msb).getText(), "10");
    EXPECT_TRUE (popup.isPulsing());
    processor.learnMidi (juce::MidiMessage::programChange (1, 41));
    EXPECT_EQ (popup.getBox (IDs::midi_program).getText(), "42");
    EXPECT_FALSE (popup.isPulsing());
    EXPECT_FALSE (current.hasProperty (IDs::midi_learn));
    EXPECT_EQ (learn.getAlpha(), 1.0f);

    // A second click stops learning without a value.
    learn.triggerClick();
    pump();
    learn.triggerClick();
    pump();
    EXPECT_FALSE (popup.isPulsing());
    EXPECT_EQ ((int) current[IDs::midi_program], 41);
}

TEST_F (MidiStuffTest, ThePopupOpensBelowTheIconAndClosesOnAPressElsewhereOrEscape)
{
    juce::Component header;
    header.setBounds (0, 0, 600, 60);
    MidiStuff midi (preset, undoManager);
    header.addAndMakeVisible (midi);
    midi.setBounds (500, 17, 26, 26);
    auto& popup = midi.getPopup();
    // A hidden popup is no window of its own: each native window keeps the program awake.
    EXPECT_FALSE (popup.isVisible());
    EXPECT_FALSE (popup.isOnDesktop());

    midi.getIconButton().triggerClick();
    pump();
    ASSERT_TRUE (midi.isPopupShown());
    EXPECT_EQ (popup.getScreenBounds().getTopRight(), midi.getScreenBounds().getBottomRight());

    juce::Component screen;
    screen.setBounds (0, 0, 4000, 4000);
    struct Case
    {
        const char* what;
        juce::Point<int> press;
        bool staysOpen;
    };
    const Case cases[] = {
        {"inside the popup", popup.getScreenBounds().getCentre(), true},
        {"on the icon", midi.getScreenBounds().getCentre(), true},
        {"elsewhere", {10, 300}, false},
    };
    for (const auto& c : cases)
    {
        midi.showPopup (true);
        midi.mouseDown (pressAt (screen, c.press));
        EXPECT_EQ (midi.isPopupShown(), c.staysOpen) << c.what;
        EXPECT_EQ (popup.isOnDesktop(), c.staysOpen) << c.what;
        EXPECT_EQ (shouldHidePopup (c.press, midi.getIconButton().getScreenBounds(), popup.getScreenBounds()),
                   !c.staysOpen)
            << c.what;
    }

    midi.showPopup (true);
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (midi.isPopupShown());
    EXPECT_FALSE (popup.isOnDesktop());

    // The icon's own click toggles it.
    midi.showPopup (true);
    midi.getIconButton().triggerClick();
    pump();
    EXPECT_FALSE (midi.isPopupShown());
}

// The popup's controls show the keyboard's focus mark as the header's do: opened from the keyboard its
// first box is marked, a Tab marks the next, and a press of the mouse takes the marks away.
TEST_F (MidiStuffTest, TheFocusedControlOfThePopupIsMarkedWhileTheKeyboardIsUsed)
{
    juce::Component header;
    header.setBounds (0, 0, 600, 60);
    header.addToDesktop (0);
    header.setVisible (true);
    MidiStuff midi (preset, undoManager);
    header.addAndMakeVisible (midi);
    midi.setBounds (500, 17, 26, 26);
    auto& popup = midi.getPopup();
    auto& channel = popup.getBox (IDs::midi_channel);
    auto& bankMsb = popup.getBox (IDs::midi_bank_msb);
    juce::Component screen;
    screen.setBounds (0, 0, 4000, 4000);

    // Whether the frame's edge shows in the accent: a two-pixel frame on the control's own bounds.
    const auto marked = [&popup] (juce::Component& control)
    {
        const auto image = popup.createComponentSnapshot (popup.getLocalBounds());
        const auto edge =
            popup.getLocalArea (&control, control.getLocalBounds()).getTopLeft() + juce::Point (6, 0);
        return image.getPixelAt (edge.x, edge.y) == Palette::accentLight;
    };

    for (const auto fromTheKeyboard : {false, true})
    {
        SCOPED_TRACE (fromTheKeyboard ? "from the keyboard" : "by the mouse");
        KestrovaLookAndFeel::showFocusMarks (header, fromTheKeyboard);
        midi.getIconButton().triggerClick();
        pump();
        ASSERT_TRUE (midi.isPopupShown());
        ASSERT_TRUE (messageLoop::runUntil ([&] { return channel.hasKeyboardFocus (false); }));
        pump();
        EXPECT_EQ (marked (channel), fromTheKeyboard);

        ASSERT_TRUE (popup.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
        pump();
        EXPECT_TRUE (bankMsb.hasKeyboardFocus (false));
        EXPECT_TRUE (marked (bankMsb)) << "a Tab marks the control it reaches";
        EXPECT_FALSE (marked (channel));

        midi.mouseDown (pressAt (screen, bankMsb.getScreenBounds().getCentre()));
        pump();
        EXPECT_TRUE (midi.isPopupShown());
        EXPECT_FALSE (marked (bankMsb)) << "a press of the mouse keeps the mark";
        midi.showPopup (false);
    }
}
