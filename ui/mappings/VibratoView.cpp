#include "ui/mappings/VibratoView.h"

#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "ui/mappings/MappingRules.h"

VibratoView::VibratoView (juce::ValueTree mappingToEdit, juce::UndoManager& undo,
                          const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mappingToEdit), undo, parameterNames)
{
    addAndMakeVisible (curve);
    mapping.addListener (this);
    initCurve();

    directionButton.onClick = [this]
    { mapping.setProperty (IDs::sensitivity, -model::Mapping (mapping).sensitivity(), &undoManager); };

    setDimmed (isMappingDimmed (mapping));
}

VibratoView::~VibratoView()
{
    mapping.removeListener (this);
}

void VibratoView::initCurve()
{
    curve.onValueChange = [this]
    { mapping.setProperty (IDs::sensitivity, vibratoSensitivity (curve.getHalfLength()), &undoManager); };
    curve.setSensitivity (model::Mapping (mapping).sensitivity());
}

void VibratoView::setDimmed (bool dim)
{
    ViewBase::setDimmed (dim);
    for (auto* control : std::initializer_list<juce::Component*>{
             &kindSelector, &parameterBox, &nameLabel, &yuvoButton, &curve, &directionButton, &midiSelection})
        control->setEnabled (!dim);
}

void VibratoView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != mapping)
        return;

    if (handleFrameProperty (tree, property))
        return;

    if (property == IDs::display_norm_t)
    {
        triggerAsyncUpdate();
    }
    else if (property == IDs::points || property == IDs::sensitivity)
    {
        updateDirectionRotation (directionButton);

        // The string shows the user's own drags; an undone or redone value is shown again, at the
        // length of its magnitude since the sign is the direction's.
        if (property == IDs::sensitivity && undoManager.isPerformingUndoRedo())
            curve.setSensitivity (std::abs (model::Mapping (mapping).sensitivity()));
    }
}

void VibratoView::handleAsyncUpdate()
{
    const auto t = (float) mapping[IDs::display_norm_t];
    if (std::isfinite (t))
        curve.setDisplayValue (t);
}

void VibratoView::resized()
{
    auto area = layoutSharedControls();
    if (mapping.getParent().hasType (IDs::YUVOFRONT))
        layoutButtonRow (area, {&directionButton, &yuvofrontOutput});
    else
        layoutButtonRow (area, {&directionButton, &muteButton, &soloButton, &midiSelection});

    area.removeFromRight (30);
    curve.setBounds (centredSquare (area).reduced (4));
    updateDirectionRotation (directionButton);
}
