#include "ui/views/SidebarView.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "lookandfeel/Palette.h"
#include "processor/BankFileDialogs.h"
#include "processor/PresetBank.h"
#include "ui/views/BankPicker.h"
#include "ui/views/SidebarLayout.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

std::function<int()> SidebarView::showLoadMenu = []
{
    juce::PopupMenu menu;
    menu.addItem (1, "Load new");
    menu.addItem (2, "Add to bank");
    // Opened from the keyboard, Return alone takes the first item.
    return menu.showMenu (juce::PopupMenu::Options().withMousePosition().withInitiallySelectedItem (1));
};

std::function<juce::File (const juce::String&)> SidebarView::chooseBankFile = [] (const juce::String& title)
{
    return BankFileDialogs::chooseFileToOpen (title,
                                              juce::File::getSpecialLocation (juce::File::userHomeDirectory));
};

SidebarView::SidebarView (juce::ValueTree bank, juce::ValueTree devices, juce::UndoManager& undo,
                          juce::MessageListener& processor, bool collapsed)
    : undoManager (undo)
    , deviceTree (std::move (devices), undo, processor)
    , presetTree (std::make_unique<PresetTreeView> (bank, undo))
{
    addAndMakeVisible (deviceTree);
    addAndMakeVisible (bankName);
    addAndMakeVisible (*presetTree);
    addAndMakeVisible (newPresetButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (loadButton);

    deviceTree.addComponentListener (this);

    bankName.setText (bank[IDs::name].toString(), juce::dontSendNotification);
    bankName.setEditable (true, false, false);
    bankName.setColour (juce::Label::textColourId, Palette::text);
    bankName.setJustificationType (juce::Justification::centredLeft);
    bankName.setMinimumHorizontalScale (1.0f);
    // The name goes to the bank shown when it is edited, not the one shown at construction.
    bankName.onTextChange = [this]
    {
        auto shown = presetTree->getBank();
        shown.setProperty (IDs::name, bankName.getText(), &undoManager);
    };

    newPresetButton.setLookAndFeel (&newPresetLookAndFeel);
    newPresetButton.onClick = [this] { addPreset(); };

    setIconImages (saveButton, BinaryData::IconSave201_svg);
    saveButton.onClick = [receiver = &processor] { receiver->postMessage (new ShowSaveFileDialog()); };

    setIconImages (loadButton, BinaryData::IconLoad201_svg);
    loadButton.onClick = [this, target = &processor]
    {
        // The menu and the choosers run modal loops in which the main view, and this sidebar with
        // it, can be rebuilt: nothing of the sidebar is touched once the menu has been shown.
        auto& receiver = *target;
        const auto destination = presetTree->getBank();
        const auto item = showLoadMenu();
        loadBank (item, receiver, destination);
    };

    setSize (collapsed ? collapsedSidebarWidth : expandedSidebarWidth, getHeight());

    // The focus finds them again in a sidebar rebuilt by a save or a load they started.
    saveButton.setComponentID ("save");
    loadButton.setComponentID ("load");

    bankName.setTooltip ({});
    newPresetButton.setTooltip ({});
    saveButton.setTooltip ({});
    loadButton.setTooltip ({});
}

SidebarView::~SidebarView()
{
    deviceTree.removeComponentListener (this);
    newPresetButton.setLookAndFeel (nullptr);
}

void SidebarView::loadBank (int item, juce::MessageListener& processor, juce::ValueTree destination)
{
    if (item == 1)
    {
        const auto file = chooseBankFile ("Load New Preset Bank");
        if (file == juce::File())
            return;

        // Only a preset bank may replace the current one: the processor puts whatever it is given
        // in the bank's place.
        const auto read = readPresetBankFile (file);
        if (!read.bank.isValid())
        {
            showPresetBankFileError (read.error);
            return;
        }
        processor.postMessage (new LoadNewPresetBank (read.bank, file, read.mended));
    }
    else if (item == 2)
    {
        const auto file = chooseBankFile ("Add to Preset Bank");
        if (file != juce::File())
            showBankPicker (file, destination);
    }
}

void SidebarView::addPreset()
{
    auto bank = presetTree->getBank();
    if (canAddPreset (bank))
        bank.appendChild (createPresetTree (""), &undoManager);
}

void SidebarView::showPreset (const juce::ValueTree& preset, const juce::ValueTree& bank)
{
    const auto yuvofront = preset.hasType (IDs::YUVOFRONT);
    for (auto* control : std::initializer_list<juce::Component*>{presetTree.get(), &bankName,
                                                                 &newPresetButton, &loadButton, &saveButton})
    {
        control->setEnabled (!yuvofront);
        control->setAlpha (yuvofront ? 0.5f : 1.0f);
    }

    if (yuvofront)
        return;

    // Without a current preset (a controller's empty bank) the bank being edited is shown all the same,
    // so that "+" adds to it.
    const auto shown = preset.getParent().isValid() ? preset.getParent() : bank;
    if (!shown.isValid() || shown == presetTree->getBank())
        return;

    bankName.setText (shown[IDs::name].toString(), juce::dontSendNotification);
    removeChildComponent (presetTree.get());
    presetTree = std::make_unique<PresetTreeView> (shown, undoManager);
    // Laid out before it shows, so that placing its rows asks nothing of the display.
    addChildComponent (*presetTree);
    resized();
    presetTree->setVisible (true);
}

void SidebarView::paint (juce::Graphics& g)
{
    g.fillAll (Palette::sidebarBackground);
}

void SidebarView::resized()
{
    const auto layout = sidebarLayout (getLocalBounds(), deviceTree.getContentHeight());

    deviceTree.setBounds (layout.deviceTree);
    presetTree->setBounds (layout.presetTree);
    newPresetButton.setBounds (layout.newPreset);
    bankName.setBounds (layout.bankName);
    loadButton.setBounds (layout.load);
    saveButton.setBounds (layout.save);

    bankName.setVisible (layout.expanded);
    loadButton.setVisible (layout.expanded);
    saveButton.setVisible (layout.expanded);
    newPresetButton.setVisible (true);
}

void SidebarView::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == &deviceTree && wasResized)
        resized();
}

SidebarView::NewPresetLookAndFeel::NewPresetLookAndFeel()
{
    setColour (juce::TextButton::textColourOnId, Palette::grey57);
    setColour (juce::Label::textColourId, Palette::grey57);
}

void SidebarView::NewPresetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                        bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colour = button.getToggleState()         ? findColour (juce::TextButton::textColourOnId)
                        : shouldDrawButtonAsHighlighted ? findColour (juce::Label::textColourId)
                                                        : findColour (juce::TextButton::textColourOffId);
    drawButtonTextWithColour (g, button, colour, juce::Justification::centred, false, false);
}

juce::Font SidebarView::NewPresetLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return boldFont.withHeight (juce::jmin (static_cast<float> (buttonHeight), 30.0f));
}
