#include "ProbeToneProcessor.h"

ProbeToneProcessor::ProbeToneProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (const auto* name : parameterNames)
    {
        auto parameter = std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID (juce::String (name).toLowerCase(), 1), name, 0.0f, 1.0f, 0.5f);
        if (level == nullptr)
            level = parameter.get();
        addParameter (parameter.release());
    }
    addParameter (
        new juce::AudioParameterFloat (juce::ParameterID ("mix", 1), cutParameterName(), 0.0f, 1.0f, 0.5f));
}

void ProbeToneProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void ProbeToneProcessor::handle (const juce::MidiMessage& message)
{
    if (message.isNoteOn())
    {
        held[(std::size_t) message.getNoteNumber()] = true;
        sounding = message.getNoteNumber();
    }
    else if (message.isNoteOff())
    {
        held[(std::size_t) message.getNoteNumber()] = false;
        if (sounding == message.getNoteNumber())
            sounding = -1;
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        held.fill (false);
        sounding = -1;
    }
}

void ProbeToneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
        handle (metadata.getMessage());
    midi.clear();

    buffer.clear();
    if (sounding < 0)
        return;

    const auto step =
        juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (sounding) / sampleRate;
    const auto gain = level->get();
    for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
    {
        const auto value = gain * (float) std::sin (phase);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, sample, value);
        phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
    }
}

void ProbeToneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, true);
    for (auto* parameter : getParameters())
        stream.writeFloat (parameter->getValue());
}

void ProbeToneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    for (auto* parameter : getParameters())
        if (stream.getNumBytesRemaining() >= 4)
            parameter->setValueNotifyingHost (stream.readFloat());
}

namespace
{
// A plain panel in a colour a screenshot tells apart from the window around it.
class ProbeToneEditor : public juce::AudioProcessorEditor
{
public:
    explicit ProbeToneEditor (juce::AudioProcessor& processor)
        : juce::AudioProcessorEditor (processor)
    {
        setResizable (true, false);
        setResizeLimits (300, 200, 300, 250);
        setSize (300, 200);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2f6f8f));
        g.setColour (juce::Colours::white);
        g.drawText ("ProbeTone", getLocalBounds(), juce::Justification::centred);
    }
};
} // namespace

juce::AudioProcessorEditor* ProbeToneProcessor::createEditor()
{
    return new ProbeToneEditor (*this);
}

const juce::String ProbeToneProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, getNumPrograms()) ? programNames[index] : "";
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ProbeToneProcessor();
}
