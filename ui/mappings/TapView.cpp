#include "ui/mappings/TapView.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "core/TreeHelpers.h"
#include "ui/mappings/MappingRules.h"

TapView::TapView (juce::ValueTree mappingToEdit, juce::UndoManager& undo,
                  const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mappingToEdit), undo, parameterNames)
    , parentNode (mapping.getParent())
    , velocityOutput (model::Mapping (mapping).tapVelocityOutputId())
{
    addAndMakeVisible (circle);
    addAndMakeVisible (velocityOutput);
    velocityOutput.setVisible (parentNode.hasType (IDs::YUVOFRONT));
    velocityOutput.setLookAndFeel (&rowLookAndFeel);

    velocityOutput.onChange = [this] (int outputId)
    {
        if (undoManager.isPerformingUndoRedo())
            return;

        if (outputId == 0)
            mapping.removeProperty (IDs::tap_velocity_output_id, &undoManager);
        else
            mapping.setProperty (IDs::tap_velocity_output_id, outputId, &undoManager);
    };
    velocityOutput.setTooltip ("Tap velocity - Choose which output the tap velocity should be routed to");

    parentNode.addListener (this);
    devices.addListener (this);
    initCircle();
    setDimmed (isMappingDimmed (mapping));
}

TapView::~TapView()
{
    parentNode.removeListener (this);
    velocityOutput.setLookAndFeel (nullptr);
}

juce::ValueTree TapView::settingsNode() const
{
    return isInStandaloneBank() ? parentNode : mapping;
}

juce::ValueTree TapView::getDeviceNode() const
{
    if (isInStandaloneBank())
        return getParentOfType (mapping.getParent(), IDs::YUVO);
    return devices.getChild (model::Mapping (mapping).controllerSlot());
}

void TapView::writeTapSensitivity (juce::ValueTree node, float value)
{
    // Writes of an undo or redo are the undo manager's own; a second one would be refused.
    if (node.isValid() && !undoManager.isPerformingUndoRedo())
        node.setProperty (IDs::tap_sensitivity, value, &undoManager);
}

void TapView::initCircle()
{
    const auto settings = settingsNode();
    const auto device = getDeviceNode();

    circle.onValueChange = [this] { writeTapSensitivity (settingsNode(), circle.getSensitivity()); };

    const auto own = isInStandaloneBank() ? model::Preset (settings).tapSensitivity()
                                          : model::Mapping (settings).tapSensitivity();
    if (own)
    {
        circle.setSensitivity (*own);
        if (!isInStandaloneBank())
            writeTapSensitivity (device, *own);
    }
    else if (const auto controllers = model::Controller (device).tapSensitivity())
    {
        writeTapSensitivity (mapping, *controllers);
    }
}

void TapView::setDimmed (bool dim)
{
    ViewBase::setDimmed (dim);
    for (auto* control : std::initializer_list<juce::Component*>{&kindSelector, &parameterBox, &nameLabel,
                                                                 &yuvoButton, &circle, &midiSelection})
        control->setEnabled (!dim);
}

void TapView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == mapping)
    {
        if (handleFrameProperty (tree, property))
            return;

        if (property == IDs::display_norm_t)
        {
            triggerAsyncUpdate();
        }
        else if (property == IDs::tap_sensitivity)
        {
            const auto sensitivity = model::Mapping (mapping).tapSensitivity().value_or (0.0f);
            writeTapSensitivity (getDeviceNode(), sensitivity);
            circle.setSensitivity (sensitivity);
            repaint();
        }
        else if (property == IDs::yuvo_id)
        {
            writeTapSensitivity (mapping,
                                 model::Controller (getDeviceNode()).tapSensitivity().value_or (0.0f));
        }
        else if (property == IDs::tap_velocity_output_id)
        {
            velocityOutput.setOutput (model::Mapping (mapping).tapVelocityOutputId());
        }
        return;
    }

    if (property != IDs::tap_sensitivity)
        return;

    // A standalone preset keeps the value itself: an undone or redone one is shown again.
    if (tree == parentNode && isInStandaloneBank())
    {
        if (undoManager.isPerformingUndoRedo())
            circle.setSensitivity (model::Preset (parentNode).tapSensitivity().value_or (0.0f));
        return;
    }

    if (tree.hasType (IDs::MAPPING) && model::Mapping (tree).type() == Tap && tree.getParent() == parentNode)
    {
        const auto bank = parentNode.getParent();
        const auto selected =
            bank.isValid() && bank[IDs::selected_id].toString() == parentNode[IDs::id].toString();
        if (selected && tree[IDs::yuvo_id] == mapping[IDs::yuvo_id])
            writeTapSensitivity (mapping, model::Mapping (tree).tapSensitivity().value_or (0.0f));
    }
}

void TapView::handleAsyncUpdate()
{
    const auto strength = (float) mapping[IDs::display_norm_t];
    if (!std::isfinite (strength))
        return;

    // Kept within 0..1, so the fade always runs down to 0 and stops its timer.
    const auto level = juce::jlimit (0.0f, 1.0f, strength);
    circle.setLevel (level);
    levelDecayStep = level / 50.0f;
    startTimer (2);
}

void TapView::timerCallback()
{
    const auto level = circle.getLevel() - levelDecayStep;
    if (level <= 0.0f || levelDecayStep <= 0.0f)
    {
        circle.setLevel (0.0f);
        stopTimer();
    }
    else
    {
        circle.setLevel (level);
    }
    repaint();
}

void TapView::resized()
{
    auto area = layoutSharedControls();
    if (parentNode.hasType (IDs::YUVOFRONT))
        layoutButtonRow (area, {&yuvofrontOutput, &velocityOutput});
    else
        layoutButtonRow (area, {&muteButton, &soloButton, &midiSelection});

    area.removeFromRight (30);
    circle.setBounds (centredSquare (area).reduced (4));
}
