#include "instruments/plugins/DrumyuvoProcessor.h"

#include "core/IdentifiersInstruments.h"
#include "instruments/plugins/InstrumentParameters.h"
#include "instruments/plugins/InstrumentState.h"

namespace
{
const juce::Identifier drumyuvoType ("Drumyuvo");

// Cutoff, resonance and drive reach the processor through their own hook only.
const juce::Identifier* const listenedIds[] = {
    &IDs::drum_1,       &IDs::drum_2,    &IDs::drum_select_1, &IDs::drum_select_2, &IDs::reverb, &IDs::size,
    &IDs::reverb_decay, &IDs::diffusion, &IDs::modSpeed,      &IDs::modDepth,      &IDs::freeze};

constexpr int drumNotes[] = {DrumSampler::kickNote, DrumSampler::snareNote, DrumSampler::hihatClosedNote};

// Room for a full queue of three-byte events.
constexpr size_t bytesPerEvent = 16;
} // namespace

DrumyuvoProcessor::DrumyuvoProcessor (const juce::PluginDescription& description)
    : InternalPlugin (description, juce::AudioChannelSet::stereo())
    , parameters (*this, nullptr, drumyuvoType,
                  createInstrumentParameterLayout (getDrumyuvoParameterSpecs(), *this))
{
    instrument_state::initialiseRawValues (parameters, getDrumyuvoParameterSpecs());
    for (const auto* id : listenedIds)
        parameters.addParameterListener (id->toString(), this);
    blockTriggers.ensureSize (triggerCapacity * bytesPerEvent);
}

DrumyuvoProcessor::~DrumyuvoProcessor()
{
    for (const auto* id : listenedIds)
        parameters.removeParameterListener (id->toString(), this);
}

juce::PluginDescription DrumyuvoProcessor::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Drumyuvo:", true, true, juce::AudioChannelSet::stereo());
}

void DrumyuvoProcessor::handleParameterSet (const juce::String& parameterID, float newValue)
{
    instrument_state::storeRawValue (parameters, parameterID, newValue);

    const juce::Identifier id (parameterID);
    const auto restoring = restoringThread.load() == juce::Thread::getCurrentThreadId();
    if (id == IDs::drum_1 && !restoring)
        strike (IDs::drum_select_1, newValue);
    else if (id == IDs::drum_2 && !restoring)
        strike (IDs::drum_select_2, newValue);
    else
        parameterChanged (parameterID, newValue);
}

void DrumyuvoProcessor::strike (const juce::Identifier& selector, float value)
{
    // The selector is read now: a later change of sound does not reach this strike.
    const auto index =
        juce::jlimit (0, 2, static_cast<int> (instrument_state::rawValue (parameters, selector)));
    Trigger trigger;
    trigger.note = drumNotes[index];
    trigger.velocity = juce::MidiMessage::floatValueToMidiByte (value);
    trigger.on = value > 0.0f;
    triggers.push (trigger);
}

void DrumyuvoProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Selectors are read from their raw values at the strike; triggers strike in handleParameterSet.
    applyEffectParameter (effects, juce::Identifier (parameterID), newValue);
}

void DrumyuvoProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    sampler.setCurrentPlaybackSampleRate (sampleRate);
    // Popping is the audio side's job and the audio thread is stopped here, so no producer is raced.
    triggers.discardAll();
    blockTriggers.clear();
    deferredStop.reset();
    const auto raw = [this] (const juce::Identifier& id)
    { return instrument_state::rawValue (parameters, id); };
    effects.prepare (sampleRate, maximumBlockSize, raw (IDs::cutoff), raw (IDs::resonance), raw (IDs::drive),
                     raw (IDs::reverb));
}

void DrumyuvoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Incoming MIDI is not played: the drums answer their parameters only.
    midi.clear();
    buffer.clear();

    std::array<bool, 128> struck{};
    auto pending = std::exchange (deferredStop, std::nullopt);
    if (!pending || takeTrigger (*pending, struck))
    {
        Trigger trigger;
        while (triggers.pop (trigger))
            if (!takeTrigger (trigger, struck))
                break;
    }

    if (buffer.getNumChannels() < 2)
    {
        blockTriggers.clear();
        return;
    }

    sampler.render (buffer, blockTriggers, 0, buffer.getNumSamples());
    blockTriggers.clear();
    effects.process (buffer);
}

bool DrumyuvoProcessor::takeTrigger (const Trigger& trigger, std::array<bool, 128>& struck)
{
    const auto note = static_cast<size_t> (trigger.note & 0x7f);
    if (!trigger.on && struck[note])
    {
        deferredStop = trigger;
        return false;
    }

    struck[note] = struck[note] || trigger.on;
    blockTriggers.addEvent (trigger.on ? juce::MidiMessage::noteOn (1, trigger.note, trigger.velocity)
                                       : juce::MidiMessage::noteOff (1, trigger.note, trigger.velocity),
                            0);
    return true;
}

void DrumyuvoProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    instrument_state::write (parameters, destination);
}

void DrumyuvoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    restoringThread.store (juce::Thread::getCurrentThreadId());
    instrument_state::restore (parameters,
                               gsl::span<const std::uint8_t> (static_cast<const std::uint8_t*> (data),
                                                              static_cast<std::size_t> (sizeInBytes)));
    restoringThread.store (nullptr);
}
