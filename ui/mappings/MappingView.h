#pragma once

#include "ui/mappings/BezierCurve.h"
#include "ui/mappings/MovementSlider.h"
#include "ui/mappings/ViewBase.h"

// The editor of a tilt, pan or roll mapping: the frame plus either the movement slider or the
// response curve with its type box, as the curve-view toggle chooses.
class MappingView : public ViewBase, private juce::AsyncUpdater
{
public:
    MappingView (juce::ValueTree mapping, juce::UndoManager& undoManager,
                 const std::optional<juce::StringArray>& parameterNames);
    ~MappingView() override;

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void setDimmed (bool dim) override;

    MovementSlider& getMovementSlider() noexcept { return movementSlider; }
    BezierCurve& getCurve() noexcept { return curve; }
    juce::ComboBox& getCurveTypeBox() noexcept { return curveTypeBox; }

private:
    void handleAsyncUpdate() override;
    void invertCurve();
    void showFace (bool curveVisible);

    MovementSlider movementSlider;
    ExtendedComboBox curveTypeBox;
    BezierCurve curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingView)
};
