#include "instruments/plugins/AudioFormatReaderFactory.h"
#include "tests/instruments/AudioMeasure.h"
#include "tests/instruments/plugins/InstrumentTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <thread>

using namespace instrument_test;
namespace am = audio_measure;

namespace
{
constexpr int blockSize = 256;

struct Sound
{
    float selector;
    const char* data;
    int size;
};

const Sound sounds[] = {
    {0.0f, BinaryData::kick_wav, BinaryData::kick_wavSize},
    {1.5f, BinaryData::snarem_wav, BinaryData::snarem_wavSize},
    {2.99f, BinaryData::hihatclosed_wav, BinaryData::hihatclosed_wavSize},
};

double fileSeconds (const Sound& sound)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    const auto reader =
        MemoryAudioFormatReaderFactory (sound.data, static_cast<size_t> (sound.size)).make (manager);
    return static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
}

// Spectral centroid of the first samples, from single-bin magnitudes every 100 Hz.
double centroid (const std::vector<float>& x, double sampleRate)
{
    double weighted = 0.0, total = 0.0;
    for (double f = 100.0; f < 16000.0; f += 100.0)
    {
        const auto m = am::magnitudeAt (x, 0, 4096, f, sampleRate);
        weighted += f * m;
        total += m;
    }
    return weighted / total;
}

int activeVoices (const DrumyuvoProcessor& drums)
{
    int active = 0;
    for (int i = 0; i < drums.getSampler().getNumVoices(); ++i)
        active += drums.getSampler().getVoice (i)->isVoiceActive() ? 1 : 0;
    return active;
}

class DrumyuvoProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override { drums.prepareToPlay (48000.0, blockSize); }

    DrumyuvoProcessor drums{DrumyuvoProcessor::getPluginDescription()};
};
} // namespace

TEST (DrumyuvoSounds, EachSelectorStrikesItsFileFromTheNextBlock)
{
    for (const auto sampleRate : {44100.0, 48000.0})
    {
        std::vector<double> centroids;
        for (const auto& sound : sounds)
        {
            SCOPED_TRACE (juce::String (sound.selector) + " at " + juce::String (sampleRate));
            DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
            drums.prepareToPlay (sampleRate, blockSize);
            setNotifying (drums.parameters, "drum_select_1", sound.selector);
            const auto before = render (drums, blockSize, blockSize);
            EXPECT_EQ (am::rms (before.left, 0, blockSize), 0.0);

            setNotifying (drums.parameters, "drum_1", 1.0f);
            const auto out = render (drums, 8192, blockSize).left;
            EXPECT_GT (std::abs (out[0]) + std::abs (out[1]) + std::abs (out[2]), 0.0f);
            centroids.push_back (centroid (out, sampleRate));
        }
        EXPECT_LT (centroids[0], centroids[1]);
        EXPECT_LT (centroids[1], centroids[2]);
    }
}

TEST (DrumyuvoSounds, PlayForTheirFilesLengthAtAnyRate)
{
    for (const auto sampleRate : {44100.0, 48000.0})
        for (const auto& sound : sounds)
        {
            DrumSampler sampler;
            sampler.setCurrentPlaybackSampleRate (sampleRate);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + static_cast<int> (sound.selector), 1.0f), 0);
            juce::AudioBuffer<float> buffer (2, static_cast<int> (sampleRate));
            buffer.clear();
            sampler.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
            int last = 0;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample (0, i) != 0.0f)
                    last = i;
            EXPECT_NEAR (last / sampleRate, fileSeconds (sound), 0.010)
                << sound.selector << " " << sampleRate;
        }
}

TEST (DrumyuvoSounds, AnUnreadableSampleIsLeftOut)
{
    const char garbage[] = "not a sound file at all";
    auto samples = DrumSampler::getEmbeddedSamples();
    samples[0].data = garbage;
    samples[0].size = sizeof (garbage);
    DrumSampler sampler (samples);
    EXPECT_EQ (sampler.getNumSounds(), 2);
}

TEST_F (DrumyuvoProcessorTest, VelocityScalesTheLevel)
{
    const auto peakFor = [] (float value)
    {
        DrumyuvoProcessor fresh (DrumyuvoProcessor::getPluginDescription());
        fresh.prepareToPlay (48000.0, blockSize);
        setNotifying (fresh.parameters, "drive", 0.25f); // keep the drive stage near linear
        setNotifying (fresh.parameters, "drum_1", value);
        const auto out = render (fresh, 4096, blockSize).left;
        return am::rms (out, 0, out.size());
    };
    EXPECT_NEAR (peakFor (0.5f) / peakFor (1.0f), 64.0 / 127.0, 0.02);
}

TEST_F (DrumyuvoProcessorTest, KeyboardNotesAreNotPlayed)
{
    const auto out = render (drums, 4096, blockSize, notesOn ({36, 37, 38}));
    EXPECT_EQ (am::rms (out.left, 0, out.left.size()), 0.0);
}

TEST_F (DrumyuvoProcessorTest, AStrikeStoppedBeforeItsBlockStillSounds)
{
    setNotifying (drums.parameters, "drum_1", 1.0f);
    setNotifying (drums.parameters, "drum_1", 0.0f);
    const auto first = render (drums, blockSize, blockSize).left;
    EXPECT_GT (am::rms (first, 0, first.size()), 0.001);

    // The stop arrives a block later and releases the voice.
    render (drums, 48000, blockSize);
    EXPECT_EQ (activeVoices (drums), 0);
}

TEST_F (DrumyuvoProcessorTest, OneSetStrikesOnceAndARestoreNever)
{
    // The first notifying set is also echoed by the parameter state's listener path.
    setNotifying (drums.parameters, "drum_1", 1.0f);
    render (drums, blockSize, blockSize);
    EXPECT_EQ (activeVoices (drums), 1);

    setPlain (drums.parameters, "drum_1", 1.0f);
    render (drums, blockSize, blockSize);
    EXPECT_EQ (activeVoices (drums), 2); // the first strike releases while the second plays

    DrumyuvoProcessor restored (DrumyuvoProcessor::getPluginDescription());
    restored.prepareToPlay (48000.0, blockSize);
    restore (restored, stateOf (drums));
    render (restored, blockSize, blockSize);
    EXPECT_FLOAT_EQ (valueOf (restored.parameters, "drum_1"), 1.0f);
    EXPECT_EQ (activeVoices (restored), 0);
}

TEST_F (DrumyuvoProcessorTest, TriggersFromAnotherThreadWhileRenderingAllSound)
{
    setNotifying (drums.parameters, "drum_select_1", 1.0f);
    std::atomic<bool> done{false};
    std::thread gestures (
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                setPlain (drums.parameters, i % 2 == 0 ? "drum_1" : "drum_2", 0.8f);
                std::this_thread::yield();
            }
            done.store (true);
        });
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double energy = 0.0;
    while (!done.load())
    {
        drums.processBlock (buffer, midi);
        energy += buffer.getRMSLevel (0, 0, blockSize);
    }
    gestures.join();
    drums.processBlock (buffer, midi);
    EXPECT_EQ (drums.getDroppedTriggerCount(), 0u);
    EXPECT_GT (energy + buffer.getRMSLevel (0, 0, blockSize), 0.0);
}

TEST_F (DrumyuvoProcessorTest, AFullQueueDropsNewTriggersWithoutBlocking)
{
    for (size_t i = 0; i < DrumyuvoProcessor::triggerCapacity + 10; ++i)
        setPlain (drums.parameters, "drum_2", 1.0f);
    EXPECT_EQ (drums.getDroppedTriggerCount(), 10u);

    // Preparing again drops what waits, so the next block plays nothing of it.
    drums.prepareToPlay (48000.0, blockSize);
    const auto out = render (drums, blockSize, blockSize);
    EXPECT_EQ (am::rms (out.left, 0, blockSize), 0.0);
}
