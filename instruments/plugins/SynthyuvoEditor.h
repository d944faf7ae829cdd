#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

class SynthyuvoProcessor;

// The synthesizer's own panel: five sections of flat controls on a bitmap background, each bound to
// one parameter. Changes made elsewhere (a mapped gesture, a plug-in window) reach it through the
// processor, which asks for a refresh on the message thread.
class SynthyuvoEditor : public juce::AudioProcessorEditor, public juce::AsyncUpdater
{
public:
    // Flat bars, buttons and boxes in the palette's colours, on the bold embedded typeface.
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                           int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    };

    // The engine selector: a line with a marker and the engine numbers along it.
    class EngineSelectLnf : public LookAndFeel
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    };

    struct SliderControl
    {
        SliderControl (juce::Slider::SliderStyle style, const juce::String& captionText);

        juce::Slider slider;
        juce::Label caption;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    struct ButtonControl
    {
        ButtonControl (std::unique_ptr<juce::Button> control, const juce::String& captionText);

        std::unique_ptr<juce::Button> button;
        juce::Label caption;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
    };

    struct ComboControl
    {
        ComboControl (const juce::StringArray& items, const juce::String& captionText);

        juce::ComboBox box;
        juce::Label caption;
    };

    explicit SynthyuvoEditor (SynthyuvoProcessor& synth);
    ~SynthyuvoEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Brings every control to its parameter's value without writing anything back.
    void handleAsyncUpdate() override;

    // Read by tests and by nothing else.
    const juce::Label& getHeader (int index) const;
    SliderControl& getSliderControl (const juce::Identifier& parameterId);
    ButtonControl& getStatusControl() { return status; }
    ButtonControl& getFreezeControl() { return freeze; }
    ComboControl& getModeControl() { return mode; }
    ComboControl& getRangeControl() { return range; }

private:
    SynthyuvoProcessor* getSynthyuvo() const;
    void writeChoice (const juce::Identifier& parameterId, int itemIndex);
    void showArpChoicesAndStatus (SynthyuvoProcessor& synth);

    juce::Image background;
    LookAndFeel lookAndFeel;
    EngineSelectLnf engineSelectLnf;

    juce::Label oscillatorHeader;
    SliderControl engine, harmonics, timbre, morph, detune;
    juce::Label filterHeader;
    SliderControl cutoff, resonance, drive;
    juce::Label envelopeHeader;
    SliderControl attack, decay, sustain, release;
    juce::Label reverbHeader;
    SliderControl send, size, reverbDecay, diffusion, depth, speed;
    ButtonControl freeze;
    juce::Label arpHeader;
    ButtonControl status;
    ComboControl mode, range;
    SliderControl rate;

    std::map<juce::Identifier, juce::Slider*> sliderParameters;
    std::map<juce::Identifier, juce::Button*> buttonParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthyuvoEditor)
};
