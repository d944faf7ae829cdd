#pragma once

#include "ui/mappings/TapCircle.h"
#include "ui/mappings/ViewBase.h"

// The editor of a tap mapping: the frame plus the sensitivity circle, which lights with each tap,
// and in Yuvofront mode a second output chooser for the tap's velocity. The sensitivity is kept in
// step with the controller's node and the other tap mappings the same controller drives.
class TapView : public ViewBase, private juce::Timer, private juce::AsyncUpdater
{
public:
    TapView (juce::ValueTree mapping, juce::UndoManager& undoManager,
             const std::optional<juce::StringArray>& parameterNames);
    ~TapView() override;

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void setDimmed (bool dim) override;

    // The controller node the controller's tap threshold is taken from.
    juce::ValueTree getDeviceNode() const;
    void writeTapSensitivity (juce::ValueTree node, float value);

    TapCircle& getCircle() noexcept { return circle; }
    YuvofrontOutput& getVelocityOutput() noexcept { return velocityOutput; }
    bool isFading() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void initCircle();
    juce::ValueTree settingsNode() const;

    juce::ValueTree parentNode;
    TapCircle circle;
    YuvofrontOutput velocityOutput;
    float levelDecayStep = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapView)
};
