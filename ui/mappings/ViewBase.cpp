#include "ui/mappings/ViewBase.h"

#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "ui/mappings/MappingRules.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

namespace
{
constexpr int noParameterItemId = 1;

void setIconImages (juce::DrawableButton& button, const char* svg, juce::Colour normal, juce::Colour over,
                    std::optional<juce::Colour> normalOn = {})
{
    const auto normalImage = createRecolouredIcon (svg, juce::Colours::white, normal);
    const auto overImage = createRecolouredIcon (svg, juce::Colours::white, over);
    const auto onImage = normalOn ? createRecolouredIcon (svg, juce::Colours::white, *normalOn) : nullptr;
    button.setImages (normalImage.get(), overImage.get(), nullptr, nullptr, onImage.get());
}
} // namespace

ViewBase::ViewBase (juce::ValueTree mappingToEdit, juce::UndoManager& undoManagerToUse,
                    const std::optional<juce::StringArray>& parameterNames)
    : mapping (std::move (mappingToEdit))
    , devices (mapping.getRoot().getChildWithName (IDs::DEVICES))
    , undoManager (undoManagerToUse)
    , kindSelector (model::Mapping (mapping).type())
    , midiSelection (mapping)
    , keyCommand (mapping, undoManager)
    , yuvofrontOutput (model::Mapping (mapping).yuvofrontOutputId())
{
    for (auto* control : std::initializer_list<juce::Component*>{
             &kindSelector, &yuvoButton, &nameLabel, &parameterBox, &deleteButton, &directionButton,
             &muteButton, &soloButton, &midiSelection, &yuvofrontOutput})
        addAndMakeVisible (control);

    const auto inYuvofront = mapping.getParent().hasType (IDs::YUVOFRONT);
    if (!isInStandaloneBank() && !inYuvofront)
    {
        initPluginParams (parameterNames);
        initYuvoSelection (devices);
    }
    else
    {
        yuvoButton.setVisible (false);
        parameterBox.setVisible (false);
    }

    devices.addListener (this);
    initDeleteButton();

    for (auto* control :
         std::initializer_list<juce::Component*>{&yuvoButton, &directionButton, &curveViewButton, &muteButton,
                                                 &soloButton, &midiSelection, &keyCommand, &yuvofrontOutput})
        control->setLookAndFeel (&rowLookAndFeel);

    for (auto* toggle : {static_cast<juce::Button*> (&curveViewButton),
                         static_cast<juce::Button*> (&muteButton), static_cast<juce::Button*> (&soloButton)})
        toggle->setClickingTogglesState (true);

    const auto type = model::Mapping (mapping).type();
    if (const auto direction = mappingDirectionIcons.find (type); direction != mappingDirectionIcons.end())
    {
        directionButton.setTooltip (juce::String (type == Vibrato ? "Vibrato" : "Movement") + " direction");
        setIconImages (directionButton, direction->second, Palette::accent, Palette::text);
    }

    if (type == Tilt || type == Pan || type == Roll)
    {
        setIconImages (curveViewButton, BinaryData::Curvenewer01_svg, Palette::accent, Palette::text,
                       Palette::text);
        curveViewButton.onClick = [this]
        {
            if (mayWriteWithUndo())
                mapping.setProperty (IDs::curve_view_visible, curveViewButton.getToggleState(), &undoManager);
        };
        curveViewButton.setToggleState (model::Mapping (mapping).curveViewVisible(), juce::sendNotification);
    }

    muteButton.onClick = [this] { mapping.setProperty (IDs::mute, muteButton.getToggleState(), nullptr); };
    muteButton.setToggleState (model::Mapping (mapping).mute(), juce::dontSendNotification);

    kindSelector.onTypeSelected = [this] (int kind) { mapping.setProperty (IDs::type, kind, &undoManager); };
    kindSelector.onListShown = [this] (bool shown) { yuvoButton.setVisible (!shown); };

    soloButton.onClick = [this] {
        applySoloClick (mapping, soloButton.getToggleState(),
                        juce::ModifierKeys::currentModifiers.isCtrlDown());
    };
    soloButton.setToggleState (model::Mapping (mapping).solo(), juce::dontSendNotification);

    yuvofrontOutput.setVisible (inYuvofront);
    midiSelection.setVisible (!inYuvofront);
    yuvofrontOutput.onChange = [this] (int outputId)
    {
        if (!mayWriteWithUndo())
            return;

        if (outputId != 0)
            mapping.setProperty (IDs::yuvofront_output_id, outputId, &undoManager);
        else
            mapping.removeProperty (IDs::yuvofront_output_id, &undoManager);
    };

    kindSelector.setTooltip ("Click to change the type of this function");
    deleteButton.setTooltip ("Delete this function");
    parameterBox.setTooltip ("Choose a plugin parameter to link this function to");
    nameLabel.setTooltip ("Click to rename this function");
    yuvoButton.setTooltip ("Select which Yuvo is controlling this function");
    curveViewButton.setTooltip ("Switch to movement curve view to edit input/output range");
    muteButton.setTooltip ("Mute movement");
    soloButton.setTooltip ("Solo function");
    midiSelection.setTooltip ("Choose MIDI message for this function");
    keyCommand.setTooltip (
        "Choose a key command for this function. Click the button and then press a key or key "
        "combination on your keyboard.");
    yuvofrontOutput.setTooltip ("Choose which Yuvofront output this function will be routed to");
}

ViewBase::~ViewBase()
{
    mapping.removeListener (this);
    devices.removeListener (this);

    for (auto* control :
         std::initializer_list<juce::Component*>{&yuvoButton, &directionButton, &curveViewButton, &muteButton,
                                                 &soloButton, &midiSelection, &keyCommand, &yuvofrontOutput})
        control->setLookAndFeel (nullptr);
}

bool ViewBase::isInStandaloneBank() const
{
    return ::isInStandaloneBank (mapping);
}

void ViewBase::initDeleteButton()
{
    deleteButton.onClick = [this]
    {
        // The grid deletes this editor as soon as the node leaves its parent.
        auto node = mapping;
        auto* undo = &undoManager;
        node.getParent().removeChild (node, undo);
    };
    setIconImages (deleteButton, BinaryData::delete_svg, Palette::inactiveText, Palette::text);
}

void ViewBase::initYuvoSelection (const juce::ValueTree& devicesNode)
{
    if (!mapping.hasProperty (IDs::yuvo_id) && devicesNode.getNumChildren() > 0)
        mapping.setProperty (IDs::yuvo_id, 0, nullptr);

    updateYuvoButtonImages (model::Mapping (mapping).controllerSlot());

    yuvoButton.onClick = [this]
    {
        const auto slot = nextControllerSlot (mapping, devices);
        updateYuvoButtonImages (slot);
        mapping.setProperty (IDs::yuvo_id, slot, nullptr);
    };
}

void ViewBase::initPluginParams (const std::optional<juce::StringArray>& parameterNames)
{
    if (parameterNames.has_value())
    {
        if (mayWriteWithUndo())
            mapping.removeProperty (IDs::custom_mapping_name, &undoManager);

        nameLabel.setVisible (false);
        parameterBox.setTextWhenNoChoicesAvailable ("No parameters available");
        parameterBox.setTextWhenNothingSelected ("Select parameter");

        if (!parameterNames->isEmpty())
        {
            parameterBox.addItem ("None", noParameterItemId);
            parameterBox.addItemList (*parameterNames, noParameterItemId + 1);
        }

        parameterBox.setItemEnabled (noParameterItemId, mapping.hasProperty (IDs::parameter_id));
        parameterBox.onChange = [this]
        {
            if (const auto index = parameterBox.getSelectedItemIndex(); index >= 0)
                assignPluginParameter (mapping, index, parameterBox.getText(), &undoManager);
        };

        if (const auto index = parameterItemIndex (mapping, parameterNames->size()); index >= 0)
            parameterBox.setSelectedItemIndex (index, juce::dontSendNotification);
        return;
    }

    nameLabel.setText (mapping.hasProperty (IDs::custom_mapping_name)
                           ? mapping[IDs::custom_mapping_name].toString()
                       : mappingTypeNames.count (model::Mapping (mapping).type()) != 0
                           ? mappingTypeNames.at (model::Mapping (mapping).type())
                           : juce::String(),
                       juce::dontSendNotification);
    nameLabel.setVisible (true);
    nameLabel.setEditable (true, false, false);
    nameLabel.onTextChange = [this]
    { mapping.setProperty (IDs::custom_mapping_name, nameLabel.getText(), &undoManager); };
    parameterBox.setVisible (false);
}

void ViewBase::updateYuvoButtonImages (int slot)
{
    // A slot from a file outside the two letters shows none.
    if (!juce::isPositiveAndBelow (slot, (int) slotLetterIcons.size()))
    {
        const juce::DrawableComposite nothing;
        yuvoButton.setImages (&nothing);
        return;
    }

    const auto first = slot == 0;
    setIconImages (yuvoButton, slotLetterIcons[(std::size_t) slot], first ? Palette::accent : Palette::text,
                   first ? Palette::text : Palette::accent);
}

void ViewBase::handleCommonPropertyChange (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != mapping)
        return;

    if (property == IDs::parameter_id)
    {
        const auto assigned = mapping.hasProperty (IDs::parameter_id);
        if (assigned)
        {
            parameterBox.setColour (juce::ComboBox::textColourId, Palette::text);
            if (const auto index = parameterItemIndex (mapping, parameterBox.getNumItems() - 1); index >= 0)
                parameterBox.setSelectedItemIndex (index, juce::dontSendNotification);
            else
                parameterBox.setSelectedId (0, juce::dontSendNotification);
            releaseParameterFromSiblings (mapping);
        }
        else
        {
            parameterBox.setSelectedId (0, juce::dontSendNotification);
        }

        parameterBox.setItemEnabled (noParameterItemId, assigned);
    }
    else if (property == IDs::solo)
    {
        soloButton.setToggleState (model::Mapping (mapping).solo(), juce::dontSendNotification);
    }
    else if (property == IDs::yuvofront_output_id)
    {
        yuvofrontOutput.setOutput (model::Mapping (mapping).yuvofrontOutputId());
    }
}

bool ViewBase::handleFrameProperty (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == IDs::parameter_id || property == IDs::aux_midi || property == IDs::mapping ||
        property == IDs::solo || property == IDs::yuvofront_output_id)
    {
        handleCommonPropertyChange (tree, property);
        return true;
    }

    if (property == IDs::mute)
    {
        setDimmed (isMappingDimmed (mapping));
        muteButton.setToggleState (model::Mapping (mapping).mute(), juce::dontSendNotification);
        return true;
    }

    return false;
}

void ViewBase::setDimmed (bool dim)
{
    setAlpha (dim ? 0.5f : 1.0f);
}

void ViewBase::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent.hasType (IDs::DEVICES) && child.hasType (IDs::YUVO))
        initYuvoSelection (devices);
}

void ViewBase::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent.hasType (IDs::DEVICES) && child.hasType (IDs::YUVO))
        initYuvoSelection (devices);
}

void ViewBase::paint (juce::Graphics& g)
{
    g.setColour (Palette::buttonBackground);
    g.fillRect (centredSquare (getLocalBounds()));
}

juce::Rectangle<int> ViewBase::layoutSharedControls()
{
    const auto layout = layoutFrame (getLocalBounds());
    kindSelector.setBounds (layout.kindSelector);
    yuvoButton.setBounds (layout.yuvoButton);
    nameLabel.setBounds (layout.nameBox);
    parameterBox.setBounds (layout.nameBox);
    deleteButton.setBounds (layout.deleteButton);
    return layout.remaining;
}

juce::Rectangle<int> ViewBase::layoutButtonRow (juce::Rectangle<int>& area,
                                                std::initializer_list<juce::Component*> buttons)
{
    std::vector<int> widths;
    for (auto* button : buttons)
        widths.push_back (button == &keyCommand ? keyCommand.getLabelWidth (buttonRowHeight) : 0);

    const auto layout = ::layoutButtonRow (area, (int) buttons.size(), widths);
    auto bounds = layout.buttons.begin();
    for (auto* button : buttons)
        button->setBounds (*bounds++);

    return layout.rest;
}

void ViewBase::updateDirectionRotation (juce::Component& icon)
{
    const auto bounds = icon.getBounds();
    icon.setTransform (juce::AffineTransform::rotation (directionAngle (mapping),
                                                        (float) (bounds.getX() + bounds.getWidth() / 2),
                                                        (float) (bounds.getY() + bounds.getHeight() / 2)));
}
