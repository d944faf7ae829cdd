#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Laid over the whole window while a bank loads: how many of its presets' plug-ins have been made, as a
// bar and as "Loading presets: n of N".
class BankLoadingNotice final : public juce::Component
{
public:
    BankLoadingNotice();

    void setProgress (int made, int total);
    juce::String getText() const { return text; }
    double getProgress() const noexcept { return progress; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    double progress = 0.0;
    juce::String text;
    juce::ProgressBar bar{progress};

    JUCE_DECLARE_NON_COPYABLE (BankLoadingNotice)
};
