#include "instruments/plugins/DrumSampler.h"

#include "instruments/MidiSubBlocks.h"
#include "instruments/plugins/AudioFormatReaderFactory.h"

#include <BinaryData.h>

#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr double attackSeconds = 0.01;
constexpr double releaseSeconds = 1.0;
constexpr double maximumLengthSeconds = 2.0;

std::vector<juce::SynthesiserSound::Ptr> decode (const std::array<DrumSampler::Sample, 3>& samples)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::vector<juce::SynthesiserSound::Ptr> sounds;
    for (const auto& sample : samples)
    {
        juce::MemoryBlock bytes;
        juce::MemoryInputStream (sample.data, static_cast<size_t> (sample.size), false)
            .readIntoMemoryBlock (bytes);
        const auto reader = MemoryAudioFormatReaderFactory (bytes.getData(), bytes.getSize()).make (manager);
        if (reader == nullptr)
            continue;

        juce::BigInteger notes;
        notes.setBit (sample.note);
        sounds.emplace_back (new juce::SamplerSound ("Sample", *reader, notes, sample.note, attackSeconds,
                                                     releaseSeconds, maximumLengthSeconds));
    }
    return sounds;
}

// The embedded drums, decoded once for all the samplers alive: a sound is only read while it plays.
std::shared_ptr<const std::vector<juce::SynthesiserSound::Ptr>> embeddedSounds()
{
    static std::mutex mutex;
    static std::weak_ptr<const std::vector<juce::SynthesiserSound::Ptr>> shared;
    const std::scoped_lock lock (mutex);
    auto sounds = shared.lock();
    if (sounds == nullptr)
    {
        sounds = std::make_shared<const std::vector<juce::SynthesiserSound::Ptr>> (
            decode (DrumSampler::getEmbeddedSamples()));
        shared = sounds;
    }
    return sounds;
}
} // namespace

DrumSampler::DrumSampler()
    : samples (getEmbeddedSamples())
    , sharedSounds (embeddedSounds())
{
    addVoices();
    for (const auto& sound : *sharedSounds)
        addSound (sound);
}

DrumSampler::DrumSampler (const std::array<Sample, 3>& samplesToLoad)
    : samples (samplesToLoad)
{
    addVoices();
    for (const auto& sound : decode (samples))
        addSound (sound);
}

void DrumSampler::addVoices()
{
    for (int i = 0; i < numVoicesToCreate; ++i)
        addVoice (new juce::SamplerVoice()); // the synthesiser owns its voices
}

DrumSampler::~DrumSampler() = default;

std::array<DrumSampler::Sample, 3> DrumSampler::getEmbeddedSamples()
{
    return {{
        {kickNote, static_cast<std::uint64_t> (BinaryData::kick_wavSize), BinaryData::kick_wav},
        {snareNote, static_cast<std::uint64_t> (BinaryData::snarem_wavSize), BinaryData::snarem_wav},
        {hihatClosedNote, static_cast<std::uint64_t> (BinaryData::hihatclosed_wavSize),
         BinaryData::hihatclosed_wav},
    }};
}

void DrumSampler::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample,
                          int numSamples) noexcept
{
    using Kind = midi_sub_blocks::ChannelEvent::Kind;
    midi_sub_blocks::render (
        midi, startSample, numSamples,
        [this] (const auto& metadata)
        {
            const auto event = midi_sub_blocks::readChannelEvent (metadata);
            if (event && event->kind == Kind::noteOn)
                noteOn (event->channel, event->number, (float) event->value / 127.0f);
            else if (event && event->kind == Kind::noteOff)
                noteOff (event->channel, event->number, (float) event->value / 127.0f, true);
        },
        [this, &buffer] (int start, int length) { renderVoices (buffer, start, length); });
}

void DrumSampler::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    for (auto* sound : sounds)
    {
        if (!sound->appliesToNote (midiNoteNumber) || !sound->appliesToChannel (midiChannel))
            continue;

        // A drum struck again while it rings starts anew; the old stroke fades.
        for (auto* voice : voices)
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                stopVoice (voice, 1.0f, true);

        startVoice (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()), sound,
                    midiChannel, midiNoteNumber, velocity);
    }
}

void DrumSampler::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    for (auto* voice : voices)
    {
        auto* sound = voice->getCurrentlyPlayingSound().get();
        if (voice->getCurrentlyPlayingNote() != midiNoteNumber || !voice->isPlayingChannel (midiChannel) ||
            sound == nullptr || !sound->appliesToNote (midiNoteNumber) ||
            !sound->appliesToChannel (midiChannel))
            continue;

        voice->setKeyDown (false);
        if (!voice->isSustainPedalDown() && !voice->isSostenutoPedalDown())
            stopVoice (voice, velocity, allowTailOff);
    }
}

juce::SynthesiserVoice* DrumSampler::findFreeVoice (juce::SynthesiserSound* sound, int midiChannel,
                                                    int midiNoteNumber, bool stealIfNoneAvailable) const
{
    for (auto* voice : voices)
        if (!voice->isVoiceActive() && voice->canPlaySound (sound))
            return voice;
    return stealIfNoneAvailable ? findVoiceToSteal (sound, midiChannel, midiNoteNumber) : nullptr;
}

juce::SynthesiserVoice* DrumSampler::findVoiceToSteal (juce::SynthesiserSound* sound, int, int) const
{
    juce::SynthesiserVoice* oldestReleased = nullptr;
    juce::SynthesiserVoice* oldest = nullptr;
    for (auto* voice : voices)
    {
        if (!voice->canPlaySound (sound))
            continue;
        if (oldest == nullptr || voice->wasStartedBefore (*oldest))
            oldest = voice;
        if (voice->isPlayingButReleased() &&
            (oldestReleased == nullptr || voice->wasStartedBefore (*oldestReleased)))
            oldestReleased = voice;
    }
    return oldestReleased != nullptr ? oldestReleased : oldest;
}
