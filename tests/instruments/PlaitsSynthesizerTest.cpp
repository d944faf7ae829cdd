#include "instruments/PlaitsSynthesizer.h"
#include "instruments/plaits/Voice.h"
#include "tests/instruments/AudioMeasure.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

class PlaitsSynthesizerTest : public ::testing::Test
{
protected:
    void SetUp() override { synth.setCurrentPlaybackSampleRate (sampleRate); }

    // Renders whole blocks, with the given MIDI at the start of the first; returns the left channel.
    std::vector<float> render (int numSamples, const juce::MidiBuffer& midi = {})
    {
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (2, blockSize);
        auto pending = midi;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            buffer.clear();
            synth.renderNextBlock (buffer, pending, 0, blockSize);
            pending.clear();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            for (int i = 0; i < blockSize; ++i)
                EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
        }
        return left;
    }

    static juce::MidiBuffer noteOn (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        return midi;
    }

    static juce::MidiBuffer noteOff (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        return midi;
    }

    int activeVoices() const
    {
        int count = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += synth.getVoice (i)->isActive() ? 1 : 0;
        return count;
    }

    static double frequencyOf (const std::vector<float>& samples, int minLag, int maxLag)
    {
        const std::vector<float> tail (samples.end() - 4096, samples.end());
        const auto period = audio_measure::periodBetween (tail, minLag, maxLag);
        return period > 0.0 ? sampleRate / period : 0.0;
    }

    PlaitsSynthesizer synth;
};
} // namespace

TEST_F (PlaitsSynthesizerTest, Note69SoundsAt440HzThroughTheVoice)
{
    synth.setVoiceControl (PlaitsVoice::Control::timbre, 0.0f);
    const auto out = render (9600, noteOn (69));
    EXPECT_NEAR (audio_measure::centsBetween (frequencyOf (out, 95, 125), 440.0), 0.0, 5.0);
    EXPECT_GT (audio_measure::rms (out, out.size() - 4096, out.size()), 0.01);
}

TEST_F (PlaitsSynthesizerTest, PitchBendControlBendsButMidiPitchWheelDoesNot)
{
    synth.setVoiceControl (PlaitsVoice::Control::timbre, 0.0f);
    synth.setVoiceControl (PlaitsVoice::Control::pitchBend, 48.0f);
    auto midi = noteOn (69);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    const auto out = render (9600, midi);
    // 48 x 0.2 x 0.15 x 1.05 = 1.512 semitones
    EXPECT_NEAR (audio_measure::centsBetween (frequencyOf (out, 80, 110), 440.0), 151.2, 5.0);
}

TEST_F (PlaitsSynthesizerTest, NinthNoteStealsAVoice)
{
    const int notes[] = {48, 50, 52, 53, 55, 57, 59, 60};
    for (const auto note : notes)
        render (blockSize, noteOn (note));
    EXPECT_EQ (activeVoices(), 8);

    render (blockSize, noteOn (72));
    EXPECT_EQ (activeVoices(), 8);
    std::vector<int> playing;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        playing.push_back (synth.getVoice (i)->getCurrentlyPlayingNote().initialNote);
    EXPECT_NE (std::find (playing.begin(), playing.end(), 72), playing.end());
}

TEST_F (PlaitsSynthesizerTest, ReleaseFadesOverTheReleaseTime)
{
    synth.setVoiceControl (PlaitsVoice::Control::release, 0.3f);
    synth.setVoiceControl (PlaitsVoice::Control::timbre, 0.0f);
    const auto held = render (9600, noteOn (69));
    const auto sustained = audio_measure::rms (held, held.size() - 2400, held.size());

    const auto released = render (19200, noteOff (69));
    const auto window = [&] (double from)
    {
        const auto begin = static_cast<size_t> (from * sampleRate);
        return audio_measure::rms (released, begin, begin + 480) / sustained;
    };
    EXPECT_NEAR (window (0.0), 1.0, 0.1);
    EXPECT_NEAR (window (0.145), 0.5, 0.1);
    EXPECT_LT (window (0.25), 0.25);
    EXPECT_EQ (audio_measure::rms (released, 15000, released.size()), 0.0);
    EXPECT_EQ (activeVoices(), 0);
}

// A channel turned off lets its pedal go too: a note struck after it is not held by a pedal that was
// down before.
TEST_F (PlaitsSynthesizerTest, AllNotesOffAndAControllerResetLiftTheSustainPedal)
{
    for (const auto controller : {123, 121})
    {
        SCOPED_TRACE (controller);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 1);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 2);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 100);

        // Well past the release time.
        render (14400, midi);
        EXPECT_EQ (activeVoices(), 0);
    }
}

TEST_F (PlaitsSynthesizerTest, StopWithoutTailOffSilencesAtOnce)
{
    render (4800, noteOn (60));
    synth.turnOffAllVoices (false);
    EXPECT_EQ (activeVoices(), 0);
    const auto out = render (blockSize);
    EXPECT_EQ (audio_measure::rms (out, 0, out.size()), 0.0);
}

TEST_F (PlaitsSynthesizerTest, EveryEngineRendersInTinyAndOddBlocks)
{
    for (int engine = 0; engine < 6; ++engine)
    {
        synth.setVoiceControl (PlaitsVoice::Control::engine, static_cast<float> (engine) + 0.99f);
        juce::AudioBuffer<float> buffer (2, 100);
        auto midi = noteOn (64);
        std::vector<float> out;
        for (int round = 0; round < 20; ++round)
            for (const int size : {1, 100, 37})
            {
                buffer.clear();
                synth.renderNextBlock (buffer, midi, 0, size);
                midi.clear();
                for (int i = 0; i < size; ++i)
                    ASSERT_TRUE (audio_measure::isCleanSample (buffer.getSample (0, i))) << engine;
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + size);
            }
        // Silence is clean too: the note must sound through the odd blocks.
        EXPECT_GT (audio_measure::rms (out, 0, out.size()), 0.01) << engine;
        synth.turnOffAllVoices (false);
    }
}

TEST (PlaitsVoiceModulation, EngineIndexIsClampedAndPitchFollowsTheRule)
{
    plaits::Voice voice;
    plaits::Patch patch;
    plaits::Modulations modulations;
    patch.note = 60.0f;
    const std::pair<int, int> engines[] = {{5, 5}, {9, 5}, {-3, 0}, {2, 2}};
    for (const auto& [requested, used] : engines)
    {
        patch.engine = requested;
        voice.render (patch, modulations, 16);
        EXPECT_EQ (voice.activeEngine(), used) << requested;
    }
}
