#pragma once

#include "ui/mappings/VibratoCurve.h"
#include "ui/mappings/ViewBase.h"

// The editor of a vibrato mapping: the frame plus the sensitivity string; the direction button
// flips the sign of the sensitivity.
class VibratoView : public ViewBase, private juce::AsyncUpdater
{
public:
    VibratoView (juce::ValueTree mapping, juce::UndoManager& undoManager,
                 const std::optional<juce::StringArray>& parameterNames);
    ~VibratoView() override;

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void setDimmed (bool dim) override;

    VibratoCurve& getCurve() noexcept { return curve; }

private:
    void handleAsyncUpdate() override;
    void initCurve();

    VibratoCurve curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoView)
};
