#include "ui/views/HeaderView.h"

#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/TreeHelpers.h"
#include "ui/views/MainView.h"
#include "ui/views/PresetTreeHelpers.h"
#include "ui/views/Utf8ByteLimit.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

HeaderView::HeaderView (juce::ValueTree nodeToEdit, juce::UndoManager& undo,
                        const juce::KnownPluginList& knownPlugins)
    : node (std::move (nodeToEdit))
    , undoManager (undo)
    , controls (headerControls (node))
    , midiControl (node, undo)
{
    for (auto* child : std::initializer_list<juce::Component*>{
             &numberLabel, &nameLabel, &pluginChooser, &pluginWindowButton, &openByDefaultButton,
             &midiControl, &activateByDefaultButton, &movementModeButton, &resetButton})
        addAndMakeVisible (child);

    pluginChooser.setVisible (controls.pluginControls);
    pluginWindowButton.setVisible (controls.pluginControls);
    openByDefaultButton.setVisible (controls.pluginControls);
    resetButton.setVisible (controls.reset);
    midiControl.setVisible (controls.midi);
    activateByDefaultButton.setVisible (controls.presetSettings);
    movementModeButton.setVisible (controls.presetSettings);

    for (auto* child : std::initializer_list<juce::Component*>{
             &resetButton, &openByDefaultButton, &activateByDefaultButton, &movementModeButton,
             &pluginChooser, &pluginWindowButton, &midiControl})
        child->setLookAndFeel (&lookAndFeel);

    for (auto* label : std::initializer_list<juce::Label*>{&numberLabel, &nameLabel})
    {
        label->setFont (juce::Font (22.0f));
        label->setMinimumHorizontalScale (1.0f);
        label->setBorderSize ({});
    }

    nameLabel.setText (headerName (node), juce::dontSendNotification);
    if (controls.numbered)
    {
        numberLabel.setText (juce::String (node.getParent().indexOf (node) + 1) + ". ",
                             juce::dontSendNotification);
        // A double click renames, as on the preset rows: a single click that opened the editor would
        // let the next shortcut type into the name.
        nameLabel.setEditable (false, true, false);
        nameLabel.onTextChange = [this] { renamePreset (node, nameLabel.getText(), &undoManager); };
        nameLabel.onEditorShow = [this]
        {
            // A controller stores the name in a field of 16 bytes of UTF-8.
            if (auto* editor = nameLabel.getCurrentTextEditor();
                editor != nullptr && hasAncestorOfType (node, IDs::YUVO))
                editor->setInputFilter (new Utf8ByteLimit (maxControllerPresetNameBytes), true);
        };
    }

    for (auto* button : {&movementModeButton, &resetButton})
    {
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
        button->setColour (juce::TextButton::textColourOnId, Palette::inactiveText);
        button->setColour (juce::TextButton::buttonOnColourId, Palette::windowBackground);
    }

    pluginChooser.setEnabled (node.hasType (IDs::PRESET));
    pluginChooser.setTextWhenNothingSelected ("Select plugin");
    pluginChooser.setColour (juce::ComboBox::outlineColourId, Palette::windowBackground);
    if (node.hasType (IDs::PRESET))
    {
        fillPluginChooser (knownPlugins);
        pluginChooser.onChange = [this] { pluginChosen(); };
    }

    setIconImages (pluginWindowButton, BinaryData::OpenPlugin_svg);
    setIconImages (openByDefaultButton, BinaryData::AutoOpenPlugin_svg);
    setIconImages (activateByDefaultButton, BinaryData::AutoActivatePreset_svg);

    openByDefaultButton.setClickingTogglesState (true);
    activateByDefaultButton.setClickingTogglesState (true);
    showToggles();
    movementModeButton.setButtonText (model::Preset (node).accumulativeMovements() ? "Rel" : "Abs");

    pluginWindowButton.onClick = [this] { postToProcessor (std::make_unique<ShowPluginWindow>()); };
    openByDefaultButton.onClick = [this]
    { node.setProperty (IDs::open_by_default, openByDefaultButton.getToggleState(), &undoManager); };
    activateByDefaultButton.onClick = [this]
    { node.setProperty (IDs::active_by_default, activateByDefaultButton.getToggleState(), &undoManager); };
    movementModeButton.onClick = [this]
    {
        node.setProperty (IDs::accumulative_movements, !model::Preset (node).accumulativeMovements(),
                          &undoManager);
    };
    // The reset can replace the node's bank, and the main view this header with it: nothing of the
    // header is touched after it.
    resetButton.onClick = [this] { resetToDefault (node, &undoManager); };

    nameLabel.setTooltip ("Click to change the name of this preset");
    pluginWindowButton.setTooltip ("Open plugin window");
    openByDefaultButton.setTooltip ("Open current plugin automatically");
    activateByDefaultButton.setTooltip (juce::String ("Auto activate ") + "this preset");
    movementModeButton.setTooltip ("Relative/Absolute ring movements");
    midiControl.setTooltip ("Midi stuff");
    resetButton.setTooltip ("Reset the functions to their default state");

    node.addListener (this);
}

HeaderView::~HeaderView()
{
    node.removeListener (this);
    for (auto* child : std::initializer_list<juce::Component*>{
             &resetButton, &openByDefaultButton, &activateByDefaultButton, &movementModeButton,
             &pluginChooser, &pluginWindowButton, &midiControl})
        child->setLookAndFeel (nullptr);
}

void HeaderView::fillPluginChooser (const juce::KnownPluginList& knownPlugins)
{
    pluginChooser.setTextWhenNoChoicesAvailable ("No plugins available");
    pluginChooser.addItem ("None", MidiStuff::noneItemId);
    pluginChooser.setItemEnabled (MidiStuff::noneItemId, false);

    const auto types = knownPlugins.getTypes();
    juce::KnownPluginList::addToMenu (*pluginChooser.getRootMenu(), types,
                                      juce::KnownPluginList::defaultOrder);

    const auto plugin = node.getChildWithName (IDs::PLUGIN);
    if (!plugin.isValid())
        return;

    if (const auto itemId = findPluginMenuItem (types, plugin); itemId != 0)
    {
        pluginChooser.setColour (juce::ComboBox::textColourId, Palette::text);
        pluginChooser.setSelectedId (itemId, juce::dontSendNotification);
    }
    pluginChooser.setItemEnabled (MidiStuff::noneItemId, true);
}

void HeaderView::pluginChosen()
{
    if (pluginChooser.getSelectedId() == MidiStuff::noneItemId)
        pluginChooser.setSelectedId (0, juce::dontSendNotification);

    const auto itemId = pluginChooser.getSelectedId();
    pluginChooser.setItemEnabled (MidiStuff::noneItemId, itemId > 0);
    resized();
    postToProcessor (std::make_unique<AddPlugin> (itemId));
}

void HeaderView::showToggles()
{
    openByDefaultButton.setToggleState (model::Preset (node).openByDefault(), juce::dontSendNotification);
    activateByDefaultButton.setToggleState (model::Preset (node).activeByDefault(),
                                            juce::dontSendNotification);
}

void HeaderView::postToProcessor (std::unique_ptr<juce::Message> message)
{
    if (auto* mainView = findParentComponentOfClass<MainView>())
        mainView->getLink().getCommandTarget().postMessage (message.release());
}

juce::Rectangle<int> HeaderView::getBand() const
{
    return getLocalBounds().reduced (0, (getHeight() - 34) / 2);
}

int HeaderView::getNumberWidth() const
{
    return textWidth (numberLabel.getFont(), numberLabel.getText());
}

void HeaderView::resized()
{
    using Track = juce::Grid::TrackInfo;
    using Px = juce::Grid::Px;

    constexpr auto gap = 10;
    constexpr auto resetWidth = 100;
    constexpr auto buttonWidth = 30;
    const auto buttons =
        std::initializer_list<juce::Component*>{&pluginWindowButton, &openByDefaultButton,
                                                &activateByDefaultButton, &movementModeButton, &midiControl};
    const auto hasReset = hasAncestorOfType (node, IDs::YUVO);

    auto controlsWidth = hasReset ? resetWidth : 0;
    for (auto* control : buttons)
        controlsWidth += control->isVisible() ? buttonWidth : 0;
    const auto numberWidth = controls.numbered ? getNumberWidth() : 0;
    const auto text = pluginChooser.getSelectedId() != 0 ? pluginChooser.getText()
                                                         : pluginChooser.getTextWhenNothingSelected();
    const auto band = getBand().reduced (8, 0);
    const auto shares = shareHeaderRow (band.getWidth(), numberWidth + gap, controlsWidth,
                                        controls.numbered ? textWidth (juce::Font (18.0f), text) + 34 : 0,
                                        pluginChooser.isVisible());

    juce::Grid nameGrid, controlGrid;
    for (auto* grid : {&nameGrid, &controlGrid})
        grid->templateRows = {Track (juce::Grid::Fr (1))};
    const auto addColumn = [] (juce::Grid& grid, int width, juce::GridItem item)
    {
        grid.templateColumns.add (Track (Px (width)));
        grid.items.add (item);
    };

    if (controls.numbered)
        addColumn (nameGrid, numberWidth, {});
    addColumn (nameGrid, gap, {});
    addColumn (nameGrid, shares.name, juce::GridItem (nameLabel));
    if (controls.numbered)
        addColumn (controlGrid, shares.chooser, juce::GridItem (pluginChooser).withMargin (4));
    if (hasReset)
        addColumn (controlGrid, resetWidth, juce::GridItem (resetButton).withMargin (4));
    for (auto* control : buttons)
        if (control->isVisible())
            addColumn (controlGrid, buttonWidth,
                       juce::GridItem (*control).withSize (26.0f, 26.0f).withMargin (4));

    auto controlRow = band;
    if (shares.twoRows)
    {
        // Below the caption strip of a controller's node.
        controlRow =
            getLocalBounds().withTrimmedTop (controls.greyStrip ? getBand().getY() : 0).reduced (8, 0);
        nameRow = controlRow.removeFromTop (controlRow.getHeight() / 2);
    }
    else
    {
        nameRow = controlRow.removeFromLeft (numberWidth + gap + shares.name);
    }
    nameGrid.performLayout (nameRow);
    controlGrid.performLayout (controlRow);
}

void HeaderView::paint (juce::Graphics& g)
{
    g.setColour (Palette::text);
    g.setFont (numberLabel.getFont());
    g.drawText (numberLabel.getText(), nameRow.getX() + 10, nameRow.getY(),
                juce::jmin (nameRow.getWidth(), getNumberWidth()), nameRow.getHeight(),
                numberLabel.getJustificationType(), true);

    if (!controls.greyStrip)
        return;

    g.setColour (Palette::grey57);
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), (getHeight() - 34) / 2));
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (g.getCurrentFont().withHeight (14.0f));
    g.drawText (controls.caption, 18, 0, juce::jmax (0, getWidth() - 18), juce::jmin (20, getHeight()),
                juce::Justification::topLeft, false);
}

void HeaderView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != node && !tree.isAChildOf (node))
        return;

    if (property == IDs::accumulative_movements)
        movementModeButton.setButtonText ((bool) tree[property] ? "Rel" : "Abs");
    else if (property == IDs::custom_preset_name)
        nameLabel.setText (getPresetName (node), juce::dontSendNotification);
    else if (tree == node && (property == IDs::open_by_default || property == IDs::active_by_default))
        showToggles();
}

void HeaderView::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == node && child.hasType (IDs::PLUGIN))
        nameLabel.setText (getPresetName (node), juce::dontSendNotification);
}
