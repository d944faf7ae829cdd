#include "instruments/plugins/DrumSampler.h"

#include "instruments/plugins/AudioFormatReaderFactory.h"

#include <BinaryData.h>

namespace
{
constexpr double attackSeconds = 0.01;
constexpr double releaseSeconds = 1.0;
constexpr double maximumLengthSeconds = 2.0;
} // namespace

DrumSampler::DrumSampler()
    : DrumSampler (getEmbeddedSamples())
{
}

DrumSampler::DrumSampler (const std::array<Sample, 3>& samplesToLoad)
    : samples (samplesToLoad)
{
    for (int i = 0; i < numVoicesToCreate; ++i)
        addVoice (new juce::SamplerVoice()); // the synthesiser owns its voices

    for (const auto& sample : samples)
    {
        juce::MemoryBlock bytes;
        juce::MemoryInputStream (sample.data, static_cast<size_t> (sample.size), false)
            .readIntoMemoryBlock (bytes);
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        const auto reader = MemoryAudioFormatReaderFactory (bytes.getData(), bytes.getSize()).make (manager);
        if (reader == nullptr)
            continue;

        juce::BigInteger notes;
        notes.setBit (sample.note);
        addSound (new juce::SamplerSound ("Sample", *reader, notes, sample.note, attackSeconds,
                                          releaseSeconds, maximumLengthSeconds));
    }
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
