#include "BinaryData.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

TEST (DrumSamples, ReadAsSixteenBitMonoAtFortyFourPointOneKilohertz)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
    };
    for (const auto& c : {Case{"kick", BinaryData::kick_wav, BinaryData::kick_wavSize},
                          Case{"snare", BinaryData::snarem_wav, BinaryData::snarem_wavSize},
                          Case{"closed hi-hat", BinaryData::hihatclosed_wav, BinaryData::hihatclosed_wavSize},
                          Case{"open hi-hat", BinaryData::hihatopen_wav, BinaryData::hihatopen_wavSize}})
    {
        SCOPED_TRACE (c.name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (c.data, (size_t) c.size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        // Nothing but the 44-byte header and the samples.
        EXPECT_EQ (reader->lengthInSamples, (c.size - 44) / 2);

        juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&samples, 0, samples.getNumSamples(), 0, true, false));
        const auto peak = samples.getMagnitude (0, 0, samples.getNumSamples());
        EXPECT_GT (peak, 0.5f);
        EXPECT_LT (peak, 1.0f);
        // A sound that stops on a loud sample clicks when the sampler reaches its end.
        EXPECT_LT (std::abs (samples.getSample (0, samples.getNumSamples() - 1)), 0.001f);
    }
}

TEST (DrumSamples, SoundsDifferInLengthAndBrightness)
{
    // Crossings of zero per second: a rough measure of how bright a sound is.
    const auto crossingRate = [] (const char* data, int size)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, false);
        int crossings = 0;
        for (int i = 1; i < samples.getNumSamples(); ++i)
            crossings += (samples.getSample (0, i - 1) < 0.0f) != (samples.getSample (0, i) < 0.0f);
        return crossings * 44100.0 / samples.getNumSamples();
    };

    const auto kick = crossingRate (BinaryData::kick_wav, BinaryData::kick_wavSize);
    const auto snare = crossingRate (BinaryData::snarem_wav, BinaryData::snarem_wavSize);
    const auto hihat = crossingRate (BinaryData::hihatclosed_wav, BinaryData::hihatclosed_wavSize);
    EXPECT_LT (kick, 400.0);
    EXPECT_GT (snare, kick);
    EXPECT_GT (hihat, snare);
}
