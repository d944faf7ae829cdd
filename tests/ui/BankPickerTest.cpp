#include "ui/views/BankPicker.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "platform/input/QueuedEventWake.h"
#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/ViewTestSupport.h"

namespace
{
class BankPickerTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        destination.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, "own"}}), nullptr);
        state.appendChild (destination, nullptr);
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ViewTest::TearDown();
    }

    static juce::Component* modal()
    {
        return juce::ModalComponentManager::getInstance()->getModalComponent (0);
    }

    static PresetTreeView_Window* picker()
    {
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal()))
            return dynamic_cast<PresetTreeView_Window*> (dialog->getContentComponent());
        return nullptr;
    }

    static std::vector<bool> ticks (PresetTreeView_Window& window)
    {
        std::vector<bool> result;
        auto* root = window.getTreeView().getRootItem();
        for (auto index = 0; index < root->getNumSubItems(); ++index)
            result.push_back (root->getSubItem (index)->isSelected());
        return result;
    }

    juce::StringArray destinationIds() const
    {
        juce::StringArray ids;
        for (const auto& preset : destination)
            ids.add (preset[IDs::id].toString());
        return ids;
    }

    // The program's main window reads the events that any turn's round trip took off the X connection; the
    // picker opens over it, so the test reads them too.
    input::QueuedEventWake queuedEventWake;
    juce::ValueTree state{IDs::KESTROVA};
    juce::ValueTree destination{IDs::PRESET_BANK, {{IDs::name, "Shown"}}};
};
} // namespace

TEST (PresetBankFile, OnlyAnXmlPresetBankIsRead)
{
    struct Case
    {
        const char* file;
        bool valid;
    };
    // On "instruction-inside.xml" the framework's reader never returned; "cut-short.xml" ends inside its last
    // end tag, and that reader took it for a whole bank.
    for (const auto& c :
         {Case{"three-presets.xml", true}, Case{"not-xml.xml", false}, Case{"other-root.xml", false},
          Case{"missing.xml", false}, Case{"cut-short.xml", false}, Case{"not-text.xml", false}})
    {
        const auto read = readPresetBankFile (viewFixture (c.file));
        EXPECT_EQ (read.bank.isValid(), c.valid) << c.file;
        EXPECT_EQ (read.error.contains (c.file), !c.valid) << read.error;
    }
    EXPECT_EQ (readPresetBankFile (viewFixture ("three-presets.xml")).bank.getNumChildren(), 3);
}

// A bank saved by an older version or edited in a Latin-1 editor: its texts are read with U+FFFD in place of
// the bytes that are not UTF-8 (an overlong form too, which the framework's reader kept in strings that
// overran their copies), as a saved session's are, and listed; a file that is not text is still refused as
// such.
TEST (PresetBankFile, TextsThatAreNotUtf8AreMendedAndListedAndAFileThatIsNotTextIsRefused)
{
    const juce::String mark = juce::String::charToString (0xfffd);
    const auto read = readPresetBankFile (viewFixture ("names-latin1.xml"));
    ASSERT_TRUE (read.bank.isValid()) << read.error;
    EXPECT_EQ (read.bank[IDs::name].toString(), "Br" + mark + "der");
    EXPECT_EQ (read.bank.getChild (1)[IDs::custom_preset_name].toString(), "Stra" + mark + "e");
    EXPECT_EQ (read.bank.getChild (2).getChild (0)[IDs::name].toString(), "Caf" + mark + " " + mark);
    EXPECT_EQ (read.bank.getChild (1).getChild (0)[IDs::name].toString(), "Tilt");

    struct Place
    {
        std::vector<int> path;
        juce::Identifier property;
    };
    const std::vector<Place> expected{{{}, IDs::name}, {{1}, IDs::custom_preset_name}, {{2, 0}, IDs::name}};
    ASSERT_EQ (read.mended.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index)
    {
        EXPECT_EQ (read.mended[index].path, expected[index].path) << index;
        EXPECT_EQ (read.mended[index].property, expected[index].property) << index;
    }

    const auto overlong = readPresetBankFile (viewFixture ("overlong-text.xml"));
    ASSERT_TRUE (overlong.bank.isValid()) << overlong.error;
    EXPECT_TRUE (overlong.bank.getChild (0).getChild (0)[IDs::center_value].toString().containsChar (0xfffd));

    EXPECT_TRUE (
        readPresetBankFile (viewFixture ("not-text.xml")).error.contains ("is not a readable text file"));
}

TEST (PresetBankFile, RowsFallBackToPresetAsTheirName)
{
    const auto bank = readPresetBankFile (viewFixture ("three-presets.xml")).bank;
    EXPECT_EQ (pickerRowText (bank.getChild (0)), "1. Lead");
    EXPECT_EQ (pickerRowText (bank.getChild (1)), "2. Synthyuvo");
    EXPECT_EQ (pickerRowText (bank.getChild (2)), "3. Preset");
}

TEST_F (BankPickerTest, AFileThatIsNoBankOpensNoPickerButTellsTheUser)
{
    for (const auto* name : {"not-xml.xml", "other-root.xml"})
    {
        EXPECT_FALSE (showBankPicker (viewFixture (name), destination));
        pump();
        auto* alert = dynamic_cast<juce::AlertWindow*> (modal());
        ASSERT_NE (alert, nullptr) << name;
        EXPECT_TRUE (alert->getDescription().contains (name)) << alert->getDescription();
        alert->exitModalState (0);
        pump();
        EXPECT_EQ (destinationIds(), juce::StringArray ("own"));
    }
}

TEST_F (BankPickerTest, ClickTogglesOneTickAndOkAppendsCopiesOfTheTickedPresets)
{
    ASSERT_TRUE (showBankPicker (viewFixture ("three-presets.xml"), destination));
    pump();
    auto* window = picker();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTopLevelComponent()->getName(), "three-presets");
    EXPECT_EQ (ticks (*window), (std::vector<bool>{true, true, true}));

    auto* root = window->getTreeView().getRootItem();
    root->getSubItem (1)->itemClicked (makeClick (*window));
    EXPECT_EQ (ticks (*window), (std::vector<bool>{true, false, true}));

    // The tree's own selection handling (a plain click selects one row only) is undone.
    root->getSubItem (1)->setSelected (true, true);
    EXPECT_EQ (ticks (*window), (std::vector<bool>{true, false, true}));
    root->getSubItem (0)->setSelected (false, false);
    EXPECT_EQ (ticks (*window), (std::vector<bool>{true, false, true}));

    findTextButton (*window, "OK")->triggerClick();
    pump();
    EXPECT_EQ (modal(), nullptr);
    EXPECT_EQ (destinationIds(), juce::StringArray ("own", "p1", "p3"));
    EXPECT_EQ (destination.getChild (1).getChildWithName (IDs::MAPPING)[IDs::parameter_name].toString(),
               "Cutoff");
}

// "OK" is the picker's default: it has the focus when the picker opens, shows the focus mark, and Return
// typed through the X server appends the ticked presets.
TEST_F (BankPickerTest, ReturnAppendsTheTickedPresetsFromTheFocusedOk)
{
    ASSERT_TRUE (showBankPicker (viewFixture ("three-presets.xml"), destination));
    pump();
    auto* window = picker();
    ASSERT_NE (window, nullptr);
    auto* ok = findTextButton (*window, "OK");
    // What a user waits for before typing: the window manager activates the picker, then its OK has the
    // focus.
    ASSERT_TRUE (waitForActivationOnServer (*window)) << "the window manager never activated the picker";
    ASSERT_TRUE (
        messageLoop::runUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() == ok; }))
        << "the picker is active but its OK does not have the focus";
    // The mark follows the focus in the turn of the message loop after it.
    pump();
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (ok->getX(), ok->getBounds().getCentreY()).withAlpha (1.0f),
               Palette::accentLight);

    typeKeysOnServer ({"Return"});
    EXPECT_TRUE (messageLoop::runUntil ([&] { return modal() == nullptr; }));
    EXPECT_EQ (destinationIds(), juce::StringArray ("own", "p1", "p2", "p3"));
}

TEST_F (BankPickerTest, CancelAndAnEmptyOkChangeNothing)
{
    for (const auto* button : {"Cancel", "OK"})
    {
        ASSERT_TRUE (showBankPicker (viewFixture ("three-presets.xml"), destination));
        pump();
        auto* window = picker();
        ASSERT_NE (window, nullptr);
        if (juce::String (button) == "OK")
            for (auto index = 0; index < 3; ++index)
                window->getTreeView().getRootItem()->getSubItem (index)->itemClicked (makeClick (*window));

        findTextButton (*window, button)->triggerClick();
        pump();
        EXPECT_EQ (modal(), nullptr) << button;
        EXPECT_EQ (destinationIds(), juce::StringArray ("own")) << button;
    }
}

TEST_F (BankPickerTest, ABankThatLeftTheModelMeanwhileGetsNothing)
{
    ASSERT_TRUE (showBankPicker (viewFixture ("three-presets.xml"), destination));
    pump();
    auto* window = picker();
    ASSERT_NE (window, nullptr);

    state.removeChild (destination, nullptr);
    findTextButton (*window, "OK")->triggerClick();
    pump();

    EXPECT_EQ (destinationIds(), juce::StringArray ("own"));
    auto* alert = dynamic_cast<juce::AlertWindow*> (modal());
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->getDescription().contains ("nothing was added")) << alert->getDescription();
}

TEST_F (BankPickerTest, AControllerBankTakesOnlyWhatFits)
{
    juce::ValueTree controller (IDs::YUVO);
    juce::ValueTree controllerBank (IDs::PRESET_BANK);
    for (auto index = 0; index < 10; ++index)
        controllerBank.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, "c" + juce::String (index)}}),
                                    nullptr);
    controller.appendChild (controllerBank, nullptr);

    const auto file = readPresetBankFile (viewFixture ("three-presets.xml")).bank;
    juce::Array<juce::ValueTree> presets;
    for (const auto& preset : file)
        presets.add (preset);

    const auto result = appendPresetCopies (controllerBank, presets);
    EXPECT_EQ (result.added, 2);
    EXPECT_EQ (result.leftOut, 1);
    EXPECT_EQ (controllerBank.getNumChildren(), 12);
    EXPECT_EQ (controllerBank.getChild (11)[IDs::id].toString(), "p2");

    // A picker over the same bank tells the user how many were left out.
    controllerBank.removeChild (11, nullptr);
    PresetTreeView_Window window (file, controllerBank);
    window.addSelectedPresets();
    pump();
    auto* alert = dynamic_cast<juce::AlertWindow*> (modal());
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->getDescription().contains (". 2 of the chosen presets")) << alert->getDescription();
    EXPECT_EQ (controllerBank.getNumChildren(), 12);
}

TEST_F (BankPickerTest, TheListIsLimitedToTheDialogAndScrolls)
{
    // The buttons take the bottom 30 pixels of what the tree leaves, 25 when the tree is at its largest.
    struct Case
    {
        juce::ValueTree bank;
        int height;
        juce::Rectangle<int> ok, cancel;
    };
    juce::ValueTree twoPresets (IDs::PRESET_BANK);
    twoPresets.appendChild (juce::ValueTree (IDs::PRESET), nullptr);
    twoPresets.appendChild (juce::ValueTree (IDs::PRESET), nullptr);
    for (const auto& c : {Case{readPresetBankFile (viewFixture ("thirty-presets.xml")).bank,
                               485,
                               {240, 505, 90, 25},
                               {20, 505, 90, 25}},
                          Case{twoPresets, 50, {240, 500, 90, 30}, {20, 500, 90, 30}}})
    {
        PresetTreeView_Window window (c.bank, destination);
        window.setSize (350, 550);
        EXPECT_EQ (window.getTreeView().getBounds(), juce::Rectangle<int> (20, 20, 310, c.height));
        EXPECT_EQ (findTextButton (window, "OK")->getBounds(), c.ok);
        EXPECT_EQ (findTextButton (window, "Cancel")->getBounds(), c.cancel);
    }
}

TEST_F (BankPickerTest, Screenshot)
{
    ASSERT_TRUE (showBankPicker (viewFixture ("thirty-presets.xml"), destination));
    pump();
    auto* window = picker();
    ASSERT_NE (window, nullptr);
    window->getTreeView().getRootItem()->getSubItem (1)->itemClicked (makeClick (*window));
    pump();
    auto* dialog = window->getTopLevelComponent();
    writeTestArtefact ("bank-picker.png", dialog->createComponentSnapshot (dialog->getLocalBounds()));
}
