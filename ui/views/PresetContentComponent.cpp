#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "lookandfeel/Palette.h"
#include "ui/views/PresetTreeHelpers.h"
#include "ui/views/PresetTreeItems.h"
#include "ui/views/Utf8ByteLimit.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

Preset::ContentComponent::ContentComponent (juce::ValueTree presetNode, juce::UndoManager& undo)
    : preset (std::move (presetNode))
    , undoManager (undo)
{
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (deleteButton);

    // Presses on the row and its label reach the tree, which selects and drags the row.
    setInterceptsMouseClicks (false, true);
    nameLabel.setInterceptsMouseClicks (false, true);

    // Removing the preset deletes this row: the write is the handler's last act, made through
    // copies of the handles.
    deleteButton.onClick = [this]
    {
        // Pressed from the keyboard, the focus stays with the list rather than go with the row.
        if (auto* list = findParentComponentOfClass<juce::TreeView>();
            list != nullptr && deleteButton.hasKeyboardFocus (false))
            list->grabKeyboardFocus();

        auto node = preset;
        auto bank = node.getParent();
        auto* undo = &undoManager;
        bank.removeChild (node, undo);
    };

    const auto normal =
        createRecolouredIcon (BinaryData::delete_svg, juce::Colour (0xffffffff), Palette::text);
    const auto over =
        createRecolouredIcon (BinaryData::delete_svg, juce::Colour (0xffffffff), Palette::inactiveText);
    deleteButton.setImages (normal.get(), over.get());

    nameLabel.setText (getPresetName (preset), juce::dontSendNotification);
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.onEditorShow = [this]
    {
        if (auto* editor = nameLabel.getCurrentTextEditor();
            editor != nullptr && hasAncestorOfType (preset, IDs::YUVO))
            editor->setInputFilter (new Utf8ByteLimit (maxControllerPresetNameBytes), true);
    };
    nameLabel.onTextChange = [this] { renamePreset (preset, nameLabel.getText(), &undoManager); };

    showName();
    nameLabel.setEditable (true, false, false);
    // The list is one stop of the keyboard's way through the window, and the shown remove button the
    // next; the names are renamed through the list (Return or F2).
    nameLabel.setWantsKeyboardFocus (false);

    setTooltip ("Click and drag the preset up or down to move it");
    nameLabel.setTooltip ("Click to rename this preset");
    deleteButton.setTooltip ("Delete this preset");

    preset.addListener (this);
}

Preset::ContentComponent::~ContentComponent()
{
    preset.removeListener (this);
}

juce::Font Preset::ContentComponent::getFont()
{
    if (!isSelectedInBank (preset))
        return juce::Font (16.0f);

    // Outside the editor views the look-and-feel may lack the embedded bold face.
    if (auto* lookAndFeel = dynamic_cast<KestrovaLookAndFeel*> (&getLookAndFeel()))
        return lookAndFeel->boldFont;

    return juce::Font (16.0f, juce::Font::bold);
}

juce::String Preset::ContentComponent::getIndexText() const
{
    return presetIndexText (preset);
}

void Preset::ContentComponent::itemClicked (const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Duplicate preset");
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [row = juce::WeakReference<ContentComponent> (this)] (int result)
                        {
                            if (result == 1 && row != nullptr)
                                duplicatePreset (row->preset, &row->undoManager);
                        });
}

void Preset::ContentComponent::itemDoubleClicked (const juce::MouseEvent& event)
{
    // The tree hands the position over relative to this row already.
    if (isSelectedInBank (preset) && nameLabel.getBounds().contains (event.getPosition()))
        nameLabel.showEditor();
}

bool Preset::ContentComponent::isHovered() const
{
    // Known from the mouse's last move: asking the display where the mouse is costs a round trip to it
    // for every row shown. The tree's row holds this one and spans the row.
    const auto* row = getParentComponent();
    return row != nullptr && row->isMouseOverOrDragging (true);
}

void Preset::ContentComponent::paint (juce::Graphics& g)
{
    const auto hovered = isHovered();
    const auto current = isSelectedInBank (preset);
    deleteButton.setVisible (nameLabel.isVisible() && (hovered || current));

    g.fillAll (Palette::sidebarBackground);

    const auto bounds = getLocalBounds().toFloat();
    const auto tipStart = juce::jmax (0.0f, bounds.getWidth() - 12.0f);
    juce::Path pennant;
    pennant.startNewSubPath (bounds.getX(), bounds.getY());
    pennant.lineTo (bounds.getX() + tipStart, bounds.getY());
    pennant.lineTo (bounds.getRight(), bounds.getCentreY());
    pennant.lineTo (bounds.getX() + tipStart, bounds.getBottom());
    pennant.lineTo (bounds.getX(), bounds.getBottom());
    pennant.closeSubPath();
    g.setColour (presetRowFill (current, hovered));
    g.fillPath (pennant);

    const auto font = getFont();
    const auto indexText = getIndexText();
    g.setFont (font);
    g.setColour (findColour (juce::Label::textColourId));
    g.drawFittedText (indexText, 14, 0, font.getStringWidth (indexText), getHeight(),
                      juce::Justification::centredLeft, 1, 1.0f);
    nameLabel.setFont (font);
}

void Preset::ContentComponent::resized()
{
    auto area = getLocalBounds().withTrimmedRight (12).withTrimmedLeft (10);
    const auto wideEnough = getWidth() > 45;

    if (wideEnough)
    {
        const auto side = juce::jmin (getHeight(), area.getWidth());
        deleteButton.setBounds (area.removeFromRight (side).reduced (5));
        area.removeFromLeft (getFont().getStringWidth (getIndexText()));
        nameLabel.setBounds (area);
    }

    nameLabel.setVisible (wideEnough);
    // Shown where paint shows it, so that the keyboard's way holds only the current row's.
    deleteButton.setVisible (wideEnough && (isSelectedInBank (preset) || isHovered()));
}

void Preset::ContentComponent::valueTreePropertyChanged (juce::ValueTree& tree,
                                                         const juce::Identifier& property)
{
    if ((tree == preset && property == IDs::custom_preset_name) ||
        (tree.hasType (IDs::PLUGIN) && tree.getParent() == preset))
        showName();
}

void Preset::ContentComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == preset && child.hasType (IDs::PLUGIN))
        showName();
}

void Preset::ContentComponent::showName()
{
    // Setting the label's text closes its editor, dropping what is being typed and the focus with it:
    // the plug-in's state, stored now and then, leaves the name as it is.
    if (const auto name = getPresetName (preset); name != nameLabel.getText())
        nameLabel.setText (name, juce::dontSendNotification);
}
