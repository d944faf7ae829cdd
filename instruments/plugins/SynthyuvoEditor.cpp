#include "instruments/plugins/SynthyuvoEditor.h"

#include "core/IdentifiersInstruments.h"
#include "instruments/plugins/InstrumentState.h"
#include "instruments/plugins/SynthyuvoProcessor.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "lookandfeel/Palette.h"

#include <BinaryData.h>

#include <array>
#include <cmath>

namespace
{
const juce::StringArray modeItems{"UP", "DOWN", "UP/DOWN", "AS PLAYED"};
const juce::StringArray rangeItems{"1 OCTAVE", "2 OCTAVES", "3 OCTAVES"};

std::unique_ptr<juce::Drawable> drawableFromSvg (const char* svgText)
{
    if (const auto xml = juce::parseXML (juce::String::fromUTF8 (svgText)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

void styleHeader (juce::Label& header)
{
    header.setFont (juce::Font (16.0f, juce::Font::bold));
    header.setText (header.getText().toUpperCase(), juce::dontSendNotification);
    header.setJustificationType (juce::Justification::centredTop);
}

void styleCaption (juce::Label& caption, juce::Justification justification)
{
    caption.setFont (juce::Font (10.0f, juce::Font::plain));
    caption.setText (caption.getText().toUpperCase(), juce::dontSendNotification);
    caption.setJustificationType (justification);
}

// A row of equal columns, each a slider above its 12-pixel caption.
void layOutColumns (juce::Rectangle<int> area,
                    std::initializer_list<SynthyuvoEditor::SliderControl*> controls, int columnWidth)
{
    for (auto* control : controls)
    {
        auto column = area.removeFromLeft (columnWidth);
        control->caption.setBounds (column.removeFromBottom (12));
        control->slider.setBounds (column);
    }
}

// A section's header sits in the strip taken from its top, 10 pixels in from every side.
void takeHeader (juce::Rectangle<int>& area, int height, juce::Label& header)
{
    header.setBounds (area.removeFromTop (height).reduced (10));
}
} // namespace

//==============================================================================
SynthyuvoEditor::LookAndFeel::LookAndFeel()
{
    setColour (juce::Slider::thumbColourId, Palette::panel);
    setColour (juce::Slider::backgroundColourId, Palette::text);
    setColour (juce::Slider::trackColourId, Palette::accent);
    setColour (juce::Label::textColourId, Palette::panel);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::backgroundColourId, Palette::accent);
    setColour (juce::ComboBox::outlineColourId, Palette::accent);
    setColour (juce::PopupMenu::backgroundColourId, Palette::grey57);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::text);
    setColour (juce::TextButton::buttonColourId, Palette::secondaryText);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setDefaultSansSerifTypeface (KestrovaLookAndFeel::getBoldTypeface());
}

void SynthyuvoEditor::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour& backgroundColour,
                                                         bool shouldDrawButtonAsHighlighted,
                                                         bool shouldDrawButtonAsDown)
{
    auto colour = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (shouldDrawButtonAsDown)
        colour = colour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (0.05f);
    g.setColour (colour);
    g.fillRect (button.getLocalBounds());
}

void SynthyuvoEditor::LookAndFeel::drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool, bool) {}

void SynthyuvoEditor::LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int,
                                                 int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void SynthyuvoEditor::LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (juce::Font (12.0f, juce::Font::plain));
}

void SynthyuvoEditor::LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                                     juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (!slider.isVertical())
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                          style, slider);
        return;
    }

    const auto thickness = juce::jmin (0.25f * (float) width, 7.0f);
    const auto centreX = (float) x + (float) width / 2.0f;
    const auto centreY = (float) y + (float) height / 2.0f;
    const auto left = centreX - thickness / 2.0f;

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (left, (float) y, thickness, (float) height);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRect (left, sliderPos, thickness, (float) (y + height) - sliderPos);
    g.setColour (Palette::panel);
    g.fillRect (centreX + 0.75f * thickness, centreY - 0.5f, 4.0f, 1.0f);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRect (left, sliderPos - 1.5f, thickness, 3.0f);
}

void SynthyuvoEditor::EngineSelectLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                         int height, float sliderPos, float, float,
                                                         juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto centreY = (float) y + (float) height / 2.0f;
    g.setColour (Palette::panel);
    g.drawLine ((float) x, centreY, (float) (x + width), centreY, 1.0f);

    juce::Path marker;
    marker.addTriangle (sliderPos, centreY + 4.0f, sliderPos + 3.5f, centreY + 11.0f, sliderPos - 3.5f,
                        centreY + 11.0f);
    g.fillPath (marker);

    const auto length = slider.getMaximum() - slider.getMinimum();
    if (length <= 0.0)
        return;
    // The numbers take the strip above the line in a font that fits it: the default font runs off the
    // top of the selector there, and "0" reads as "U".
    const auto room = centreY - (float) y;
    g.setFont (juce::Font (juce::jmin (10.0f, room)));
    const auto step = (float) width / (float) length;
    for (int i = 0; i <= (int) length; ++i)
        g.drawText (
            juce::String (i),
            juce::Rectangle<float> ((float) x + (float) i * step - step / 2.0f, (float) y, step, room),
            juce::Justification::centred, true);
}

//==============================================================================
SynthyuvoEditor::SliderControl::SliderControl (juce::Slider::SliderStyle style,
                                               const juce::String& captionText)
    : slider (style, juce::Slider::NoTextBox)
    , caption ({}, captionText)
{
}

SynthyuvoEditor::ButtonControl::ButtonControl (std::unique_ptr<juce::Button> control,
                                               const juce::String& captionText)
    : button (std::move (control))
    , caption ({}, captionText)
{
}

SynthyuvoEditor::ComboControl::ComboControl (const juce::StringArray& items, const juce::String& captionText)
    : caption ({}, captionText)
{
    box.addItemList (items, 1);
}

//==============================================================================
SynthyuvoEditor::SynthyuvoEditor (SynthyuvoProcessor& synth)
    : juce::AudioProcessorEditor (synth)
    , background (
          juce::ImageCache::getFromMemory (BinaryData::BGGRAYplain_png, BinaryData::BGGRAYplain_pngSize))
    , oscillatorHeader ({}, "Macro Oscillator")
    , engine (juce::Slider::LinearHorizontal, {})
    , harmonics (juce::Slider::LinearVertical, "Harmonics")
    , timbre (juce::Slider::LinearVertical, "Timbre")
    , morph (juce::Slider::LinearVertical, "Morph")
    , detune (juce::Slider::LinearVertical, "Detune")
    , filterHeader ({}, "Filter")
    , cutoff (juce::Slider::LinearVertical, "Cutoff")
    , resonance (juce::Slider::LinearVertical, "Resonance")
    , drive (juce::Slider::LinearVertical, "Drive")
    , envelopeHeader ({}, "Envelope")
    , attack (juce::Slider::LinearVertical, "Attack")
    , decay (juce::Slider::LinearVertical, "Decay")
    , sustain (juce::Slider::LinearVertical, "Sustain")
    , release (juce::Slider::LinearVertical, "Release")
    , reverbHeader ({}, "Reverb")
    , send (juce::Slider::LinearVertical, "Send")
    , size (juce::Slider::LinearVertical, "Size")
    , reverbDecay (juce::Slider::LinearVertical, "Decay")
    , diffusion (juce::Slider::LinearVertical, "Diffusion")
    , depth (juce::Slider::LinearVertical, "Depth")
    , speed (juce::Slider::LinearVertical, "Speed")
    , freeze (std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted),
              "Freeze")
    , arpHeader ({}, "Arp")
    , status (std::make_unique<juce::TextButton>(), "Status")
    , mode (modeItems, "Mode")
    , range (rangeItems, "Range")
    , rate (juce::Slider::LinearVertical, "Rate")
    , sliderParameters{{IDs::engine, &engine.slider},
                       {IDs::harmonics, &harmonics.slider},
                       {IDs::timbre, &timbre.slider},
                       {IDs::morph, &morph.slider},
                       {IDs::pitch_bend, &detune.slider},
                       {IDs::cutoff, &cutoff.slider},
                       {IDs::resonance, &resonance.slider},
                       {IDs::drive, &drive.slider},
                       {IDs::modDepth, &depth.slider},
                       {IDs::modSpeed, &speed.slider},
                       {IDs::attack, &attack.slider},
                       {IDs::decay, &decay.slider},
                       {IDs::sustain, &sustain.slider},
                       {IDs::release, &release.slider},
                       {IDs::reverb, &send.slider},
                       {IDs::size, &size.slider},
                       {IDs::reverb_decay, &reverbDecay.slider},
                       {IDs::diffusion, &diffusion.slider},
                       {IDs::arp_rate, &rate.slider}}
    , buttonParameters{{IDs::arp_state, status.button.get()}, {IDs::freeze, freeze.button.get()}}
{
    setLookAndFeel (&lookAndFeel);
    auto& state = synth.parameters;

    showArpChoicesAndStatus (synth);
    mode.box.onChange = [this] { writeChoice (IDs::arp_mode, mode.box.getSelectedItemIndex()); };
    range.box.onChange = [this] { writeChoice (IDs::arp_range, range.box.getSelectedItemIndex()); };

    for (auto* header : {&oscillatorHeader, &filterHeader, &envelopeHeader, &reverbHeader, &arpHeader})
    {
        addAndMakeVisible (*header);
        styleHeader (*header);
    }
    for (auto* control : {&status, &freeze})
    {
        addAndMakeVisible (*control->button);
        addAndMakeVisible (control->caption);
        styleCaption (control->caption, juce::Justification::centred);
    }
    for (auto* control : {&mode, &range})
    {
        addAndMakeVisible (control->box);
        addAndMakeVisible (control->caption);
        control->box.setJustificationType (juce::Justification::centred);
        styleCaption (control->caption, juce::Justification::centredTop);
    }
    for (auto* control :
         {&rate, &engine, &harmonics, &timbre, &morph, &detune, &cutoff, &resonance, &drive, &attack, &decay,
          &sustain, &release, &send, &size, &reverbDecay, &diffusion, &depth, &speed})
    {
        addAndMakeVisible (control->slider);
        addAndMakeVisible (control->caption);
        styleCaption (control->caption, juce::Justification::centredTop);
    }

    for (auto& [id, slider] : sliderParameters)
        getSliderControl (id).attachment =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id.toString(),
                                                                                    *slider);
    status.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, "arp_state", *status.button);
    freeze.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, "freeze", *freeze.button);

    status.button->setClickingTogglesState (true);
    status.button->onClick = [this]
    { status.button->setButtonText (status.button->getToggleState() ? "ON" : "OFF"); };

    freeze.button->setClickingTogglesState (true);
    const auto freezeOff = drawableFromSvg (BinaryData::Freeze_off_svg);
    const auto freezeOn = drawableFromSvg (BinaryData::Freeze_on_svg);
    static_cast<juce::DrawableButton&> (*freeze.button)
        .setImages (freezeOff.get(), nullptr, nullptr, nullptr, freezeOn.get());

    // Set after the attachment, which gives the slider the parameter's own range. The engine that plays
    // is the value's whole part, so the selector snaps down, never to the nearer engine.
    const auto engineRange = state.getParameterRange ("engine");
    const auto lowest = (double) (int) engineRange.start;
    const auto highest = (double) juce::jmax ((int) engineRange.start, (int) engineRange.end);
    juce::NormalisableRange<double> wholeEngines (
        lowest, highest,
        [] (double start, double end, double proportion) { return start + (end - start) * proportion; },
        [] (double start, double end, double value)
        { return end > start ? (value - start) / (end - start) : 0.0; },
        [] (double start, double end, double value)
        { return juce::jlimit (start, end, std::floor (value)); });
    wholeEngines.interval = 1.0;
    engine.slider.setNormalisableRange (wholeEngines);
    engine.slider.setValue (instrument_state::rawValue (state, IDs::engine), juce::dontSendNotification);
    engine.slider.setLookAndFeel (&engineSelectLnf);

    setSize (background.getWidth() / 2, background.getHeight() / 2);
}

SynthyuvoEditor::~SynthyuvoEditor()
{
    cancelPendingUpdate();
    // The controls leave first, so that dropping the look-and-feel does not lay each of them out anew: a
    // bank's editors all go at the program's end.
    removeAllChildren();
    engine.slider.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

SynthyuvoProcessor* SynthyuvoEditor::getSynthyuvo() const
{
    return dynamic_cast<SynthyuvoProcessor*> (&processor);
}

const juce::Label& SynthyuvoEditor::getHeader (int index) const
{
    const std::array<const juce::Label*, 5> headers{&oscillatorHeader, &filterHeader, &envelopeHeader,
                                                    &reverbHeader, &arpHeader};
    return *headers.at ((std::size_t) index);
}

SynthyuvoEditor::SliderControl& SynthyuvoEditor::getSliderControl (const juce::Identifier& parameterId)
{
    for (auto* control :
         {&engine, &harmonics, &timbre, &morph, &detune, &cutoff, &resonance, &drive, &attack, &decay,
          &sustain, &release, &send, &size, &reverbDecay, &diffusion, &depth, &speed, &rate})
        if (&control->slider == sliderParameters.at (parameterId))
            return *control;
    jassertfalse;
    return engine;
}

void SynthyuvoEditor::writeChoice (const juce::Identifier& parameterId, int itemIndex)
{
    auto* synth = getSynthyuvo();
    if (synth == nullptr)
        return;

    // Through the parameter itself: the state tree may already hold this number while the parameter,
    // moved by a gesture's plain set, holds another, and a tree write would then change nothing.
    if (auto* parameter = synth->parameters.getParameter (parameterId.toString()))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) itemIndex));
        parameter->endChangeGesture();
    }
}

void SynthyuvoEditor::showArpChoicesAndStatus (SynthyuvoProcessor& synth)
{
    const auto raw = [&synth] (const juce::Identifier& id)
    { return instrument_state::rawValue (synth.parameters, id); };
    mode.box.setSelectedItemIndex ((int) raw (IDs::arp_mode), juce::dontSendNotification);
    range.box.setSelectedItemIndex ((int) raw (IDs::arp_range), juce::dontSendNotification);
    status.button->setButtonText (raw (IDs::arp_state) > 0.0f ? "ON" : "OFF");
}

void SynthyuvoEditor::handleAsyncUpdate()
{
    auto* synth = getSynthyuvo();
    if (synth == nullptr)
        return;

    for (auto& [id, slider] : sliderParameters)
        slider->setValue (instrument_state::rawValue (synth->parameters, id), juce::dontSendNotification);
    for (auto& [id, button] : buttonParameters)
        button->setToggleState (instrument_state::rawValue (synth->parameters, id) > 0.0f,
                                juce::dontSendNotification);
    // A controller's click on the arpeggiator or a gesture on its mode must not leave the panel
    // showing the old state.
    showArpChoicesAndStatus (*synth);
}

void SynthyuvoEditor::paint (juce::Graphics& g)
{
    g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

void SynthyuvoEditor::resized()
{
    auto area = getLocalBounds();
    const auto width = area.getWidth();
    const auto height = area.getHeight();
    const auto margin = (int) ((float) width * 0.022f);

    area.removeFromLeft (margin);
    auto arpArea = area.removeFromLeft ((int) (width * 0.086));
    area.removeFromLeft (3 * margin - 1);
    auto centre = area.removeFromLeft ((int) (width * 0.34));
    auto oscillatorArea = centre.removeFromTop ((int) (height * 0.5));
    auto envelopeArea = centre;
    area.removeFromLeft (3 * margin - 1);
    area.removeFromRight (margin);
    auto filterArea = area.removeFromTop ((int) (height * 0.5));
    auto reverbArea = area;

    // Arp: three rows of controls, then the rate slider below them.
    takeHeader (arpArea, 55, arpHeader);
    auto rows = arpArea.removeFromTop ((int) (arpArea.getHeight() * 0.53));
    const auto rowHeight = rows.getHeight() / 3.0;
    auto statusRow = rows.removeFromTop ((int) rowHeight);
    status.button->setBounds (statusRow.removeFromTop (30).reduced (11, 6));
    status.caption.setBounds (statusRow.removeFromTop (15).reduced (4));
    for (auto* control : {&mode, &range})
    {
        auto row = rows.removeFromTop ((int) rowHeight);
        control->box.setBounds (row.removeFromTop (30).reduced (11, 6));
        control->caption.setBounds (row.removeFromTop (20).reduced (4));
    }
    arpArea.removeFromBottom (18);
    arpArea.removeFromTop (15);
    rate.caption.setBounds (arpArea.removeFromBottom (12));
    rate.slider.setBounds (arpArea);

    oscillatorArea = oscillatorArea.reduced (10, 0);
    takeHeader (oscillatorArea, 35, oscillatorHeader);
    engine.slider.setBounds (oscillatorArea.removeFromTop (20).reduced (70, 0));
    oscillatorArea.removeFromBottom (16);
    layOutColumns (oscillatorArea, {&harmonics, &timbre, &morph, &detune},
                   (int) (oscillatorArea.getWidth() * 0.25));

    filterArea = filterArea.reduced (50, 0);
    takeHeader (filterArea, 55, filterHeader);
    filterArea.removeFromBottom (16);
    layOutColumns (filterArea, {&cutoff, &resonance, &drive}, (int) (filterArea.getWidth() * (1.0 / 3.0)));

    envelopeArea = envelopeArea.reduced (10, 0);
    takeHeader (envelopeArea, 55, envelopeHeader);
    envelopeArea.removeFromBottom (18);
    layOutColumns (envelopeArea, {&attack, &decay, &sustain, &release},
                   (int) (envelopeArea.getWidth() * 0.25));

    auto freezeStrip = reverbArea.withHeight (juce::jmin (70, reverbArea.getHeight()));
    reverbArea = reverbArea.reduced (5, 0);
    takeHeader (reverbArea, 55, reverbHeader);
    reverbArea.removeFromBottom (18);
    layOutColumns (reverbArea, {&send, &size, &reverbDecay, &diffusion, &depth, &speed},
                   (int) (reverbArea.getWidth() * (1.0 / 6.0)));

    freeze.caption.setBounds (freezeStrip.removeFromBottom (10));
    freeze.button->setBounds (freezeStrip.removeFromBottom (30));
}
