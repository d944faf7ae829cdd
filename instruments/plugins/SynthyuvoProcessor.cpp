#include "instruments/plugins/SynthyuvoProcessor.h"

#include "core/IdentifiersInstruments.h"
#include "instruments/plugins/InstrumentParameters.h"
#include "instruments/plugins/InstrumentState.h"
#include "instruments/plugins/SynthyuvoEditor.h"

namespace
{
const juce::Identifier synthyuvoType ("Synthyuvo");
} // namespace

SynthyuvoProcessor::SynthyuvoProcessor (const juce::PluginDescription& description)
    : InternalPlugin (description, juce::AudioChannelSet::stereo())
    , parameters (*this, nullptr, synthyuvoType,
                  createInstrumentParameterLayout (getSynthyuvoParameterSpecs(), *this))
{
    instrument_state::initialiseRawValues (parameters, getSynthyuvoParameterSpecs());
    for (const auto& spec : getSynthyuvoParameterSpecs())
        parameters.addParameterListener (spec.id.toString(), this);
}

SynthyuvoProcessor::~SynthyuvoProcessor()
{
    cancelPendingUpdate();
    for (const auto& spec : getSynthyuvoParameterSpecs())
        parameters.removeParameterListener (spec.id.toString(), this);
}

juce::PluginDescription SynthyuvoProcessor::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Synthyuvo:", true, true, juce::AudioChannelSet::stereo());
}

void SynthyuvoProcessor::handleParameterSet (const juce::String& parameterID, float newValue)
{
    instrument_state::storeRawValue (parameters, parameterID, newValue);

    // Switching the arpeggiator acts on every set, also a repeated one (off while off restrikes the
    // held keys), so it happens here only and never again on the state's listener call.
    if (parameterID == IDs::arp_state.toString())
    {
        voicesOffRequest.store (true);
        arpeggiator.setOn (newValue);
    }
    else
    {
        parameterChanged (parameterID, newValue);
    }

    // The editor lives on the message thread; it hears of the change from there.
    triggerAsyncUpdate();
}

void SynthyuvoProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    using Control = PlaitsVoice::Control;
    const juce::Identifier id (parameterID);

    if (id == IDs::arp_mode)
        arpeggiator.setMode (newValue);
    else if (id == IDs::arp_range)
        arpeggiator.setRange (newValue);
    else if (id == IDs::arp_rate)
        arpeggiator.setRate (newValue);
    else if (id == IDs::engine)
        synthesizer.setVoiceControl (Control::engine, newValue);
    else if (id == IDs::harmonics)
        synthesizer.setVoiceControl (Control::harmonics, newValue);
    else if (id == IDs::timbre)
        synthesizer.setVoiceControl (Control::timbre, newValue);
    else if (id == IDs::morph)
        synthesizer.setVoiceControl (Control::morph, newValue);
    else if (id == IDs::attack)
        synthesizer.setVoiceControl (Control::attack, newValue);
    else if (id == IDs::decay)
        synthesizer.setVoiceControl (Control::decay, newValue);
    else if (id == IDs::sustain)
        synthesizer.setVoiceControl (Control::sustain, newValue);
    else if (id == IDs::release)
        synthesizer.setVoiceControl (Control::release, newValue);
    else if (id == IDs::pitch_bend)
        synthesizer.setVoiceControl (Control::pitchBend, newValue);
    else
        applyEffectParameter (effects, id, newValue);
}

void SynthyuvoProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    synthesizer.setCurrentPlaybackSampleRate (sampleRate);
    const auto raw = [this] (const juce::Identifier& id)
    { return instrument_state::rawValue (parameters, id); };
    effects.prepare (sampleRate, maximumBlockSize, raw (IDs::cutoff), raw (IDs::resonance), raw (IDs::drive),
                     raw (IDs::reverb));
    arpeggiator.prepare (static_cast<float> (sampleRate));
}

void SynthyuvoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    buffer.clear();
    if (buffer.getNumChannels() < 2)
    {
        midi.clear();
        return;
    }

    if (voicesOffRequest.exchange (false))
        synthesizer.turnOffAllVoices (false);
    arpeggiator.process (midi, numSamples);
    synthesizer.render (buffer, midi, 0, numSamples);
    midi.clear();

    effects.process (buffer);
}

juce::AudioProcessorEditor* SynthyuvoProcessor::createEditor()
{
    return new SynthyuvoEditor (*this);
}

void SynthyuvoProcessor::handleAsyncUpdate()
{
    if (auto* editorUpdate = dynamic_cast<juce::AsyncUpdater*> (getActiveEditor()))
        editorUpdate->triggerAsyncUpdate();
}

void SynthyuvoProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    instrument_state::write (parameters, destination);
}

void SynthyuvoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    instrument_state::restore (parameters,
                               gsl::span<const std::uint8_t> (static_cast<const std::uint8_t*> (data),
                                                              static_cast<std::size_t> (sizeInBytes)));
}
