#include "ui/mappings/MovementSlider.h"

#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "ui/mappings/CurveRules.h"

MovementSlider::MovementSlider (juce::ValueTree mappingToEdit, juce::UndoManager& undoManager)
    : mapping (std::move (mappingToEdit))
{
    const auto type = model::Mapping (mapping).type();
    const auto accumulative = model::Preset (mapping.getParent()).accumulativeMovements();

    if (type == Tilt)
    {
        rangeSlider.setSliderStyle (accumulative ? juce::Slider::ThreeValueVertical
                                                 : juce::Slider::TwoValueVertical);
        displaySlider.setSliderStyle (juce::Slider::LinearVertical);
    }
    else
    {
        rangeSlider.setSliderStyle (accumulative ? juce::Slider::ThreeValueHorizontal
                                                 : juce::Slider::TwoValueHorizontal);
        displaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    }

    for (auto* slider : {&rangeSlider, &displaySlider})
    {
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        addAndMakeVisible (slider);
    }

    rangeSlider.onValueChange = [this, &undoManager] { rangeChanged (undoManager); };

    for (auto* slider : {&rangeSlider, &displaySlider})
        slider->setRange (0.0, 1.0, 0.001);
    rangeSlider.setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);

    displaySlider.setEnabled (false);
    displaySlider.setInterceptsMouseClicks (false, false);
    displaySlider.setLookAndFeel (&displayLookAndFeel);
    if (type == Roll)
        for (auto* slider : {&rangeSlider, &displaySlider})
            slider->setLookAndFeel (&rotaryLookAndFeel);

    const auto input = (float) mapping[IDs::display_norm_t];
    setDisplayValue (mapping.hasProperty (IDs::display_norm_t) && std::isfinite (input)
                         ? mapInputToDisplay (input)
                         : 0.5f);

    if (accumulative)
    {
        const auto middle = mapInputToDisplay (centreInput (model::Mapping (mapping).centerValue()));
        rangeSlider.setValue (middle, juce::dontSendNotification);
        setDisplayValue (middle);
    }

    mapping.addListener (this);
}

MovementSlider::~MovementSlider()
{
    mapping.removeListener (this);
    for (auto* slider : {&rangeSlider, &displaySlider})
        slider->setLookAndFeel (nullptr);
}

void MovementSlider::setRange (float min, float max)
{
    rangeSlider.setMinAndMaxValues (min, max, juce::dontSendNotification);
}

void MovementSlider::setDisplayValue (float position)
{
    if (!std::isfinite (position))
        return;

    displaySlider.setValue (
        juce::jlimit (rangeSlider.getMinimum(), rangeSlider.getMaximum(), (double) position),
        juce::dontSendNotification);
}

float MovementSlider::mapInputToDisplay (float input) const
{
    return ::mapInputToDisplay (input, readCurvePoints (mapping), readCurveType (mapping));
}

float MovementSlider::middleValue()
{
    // Two-value styles have the middle value too, untouched at 0; the slider only asserts on reading
    // it directly.
    return (float) (double) rangeSlider.getValueObject().getValue();
}

void MovementSlider::rangeChanged (juce::UndoManager& undoManager)
{
    auto points = readCurvePoints (mapping);
    points.values[0] = (float) rangeSlider.getMinValue();
    points.values[6] = (float) rangeSlider.getMaxValue();

    const auto centre = centerValueFromSlider (middleValue(), points, readCurveType (mapping));
    mapping.setProperty (IDs::points, curvePointsToString (points), &undoManager);
    mapping.setProperty (IDs::center_value, centre, &undoManager);
}

void MovementSlider::resized()
{
    for (auto* slider : {&rangeSlider, &displaySlider})
        slider->setBounds (getLocalBounds());
}

juce::String MovementSlider::getTooltip()
{
    return movementTooltip (mapping, lastChangedProperty, isMouseButtonDown (true));
}

void MovementSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != mapping)
        return;

    if (property == IDs::points)
    {
        const auto points = readCurvePoints (mapping);
        displaySlider.setValue (juce::jlimit ((double) points.p0().x,
                                              (double) juce::jmax (points.p0().x, points.p3().x),
                                              displaySlider.getValue()),
                                juce::dontSendNotification);
        mapping.setProperty (IDs::center_value,
                             centerValueFromSlider (middleValue(), points, readCurveType (mapping)), nullptr);
    }

    lastChangedProperty = property.toString();
}
