#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"

// The movement slider's two looks: the live position as a bare thumb that lies over the range
// slider, and a roll mapping's sliders as a half circle from -90 to +90 degrees.
class DisplaySliderLookAndFeel : public KestrovaLookAndFeel
{
public:
    DisplaySliderLookAndFeel() = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     juce::Slider::SliderStyle, juce::Slider&) override
    {
    }
};

class RotarySliderLookAndFeel : public KestrovaLookAndFeel
{
public:
    RotarySliderLookAndFeel() = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
};
