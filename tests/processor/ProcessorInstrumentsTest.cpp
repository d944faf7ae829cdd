#include "tests/instruments/AudioMeasure.h"
#include "tests/processor/ProcessorTestSupport.h"

#include "hosting/InternalPluginFormat.h"
#include "instruments/plugins/DrumyuvoProcessor.h"
#include "instruments/plugins/SynthyuvoProcessor.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace am = audio_measure;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The processor with the built-in format the program registers, on the default bank.
struct ProcessorInstruments : ::testing::Test
{
    KestrovaAudioProcessor processor{[]
                                     {
                                         auto services = createTestServices();
                                         services.addPluginFormats =
                                             createDefaultProcessorServices().addPluginFormats;
                                         return services;
                                     }()};
    juce::ValueTree bank = processor.getModel().getState().getChildWithName (IDs::PRESET_BANK);
    // The bank as shipped, before instantiation touched it.
    juce::ValueTree shipped = juce::ValueTree::fromXml (
        juce::String::fromUTF8 (BinaryData::default_xml, BinaryData::default_xmlSize));

    void SetUp() override
    {
        processor.prepareToPlay (sampleRate, blockSize);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return countInstrumentNodes() == 13; }));
    }

    int countInstrumentNodes() const
    {
        int count = 0;
        for (const auto& preset : bank)
            count += processor.getNodeForPreset (preset) != nullptr ? 1 : 0;
        return count;
    }

    juce::ValueTree presetNamed (const juce::String& name) const
    {
        return bank.getChildWithProperty ("custom_preset_name", name);
    }

    juce::AudioProcessor& instrumentOf (const juce::ValueTree& preset) const
    {
        return *processor.getNodeForPreset (preset)->getProcessor();
    }

    void select (const juce::ValueTree& preset)
    {
        bank.setProperty (IDs::selected_id, preset[IDs::id], nullptr);
    }

    std::vector<float> render (int numSamples, juce::MidiBuffer midi = {})
    {
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return left;
    }
};

float valueOf (juce::AudioProcessor& instrument, const char* id)
{
    for (auto* parameter : instrument.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged->paramID == id)
            return ranged->convertFrom0to1 (ranged->getValue());
    return -1.0f;
}
} // namespace

TEST_F (ProcessorInstruments, TheDefaultBankGetsItsInstrumentsWithTheirStates)
{
    int drums = 0;
    for (const auto& preset : bank)
        if (auto node = processor.getNodeForPreset (preset))
            drums += dynamic_cast<DrumyuvoProcessor*> (node->getProcessor()) != nullptr ? 1 : 0;
    EXPECT_EQ (drums, 1);

    auto& pad = instrumentOf (presetNamed ("Filter Sweep Pad"));
    ASSERT_NE (dynamic_cast<SynthyuvoProcessor*> (&pad), nullptr);
    EXPECT_FLOAT_EQ (valueOf (pad, "engine"), 1.0f);
    EXPECT_NEAR (valueOf (pad, "attack"), 0.6f, 1.0e-5f);
}

TEST_F (ProcessorInstruments, EachMappingReachesTheParameterItNames)
{
    int checked = 0;
    for (int p = 0; p < bank.getNumChildren(); ++p)
    {
        const auto preset = bank.getChild (p);
        const auto node = processor.getNodeForPreset (preset);
        if (node == nullptr)
            continue;
        const auto& parameters = node->getProcessor()->getParameters();
        for (int m = 0; m < preset.getNumChildren(); ++m)
        {
            const auto mapping = preset.getChild (m);
            if (!mapping.hasType (IDs::MAPPING) || !mapping.hasProperty (IDs::parameter_id))
                continue;
            const auto index = static_cast<int> (mapping[IDs::parameter_id]);
            EXPECT_EQ (index, static_cast<int> (shipped.getChild (p).getChild (m)[IDs::parameter_id]));
            ASSERT_LT (index, parameters.size());
            EXPECT_EQ (parameters[index]->getName (64), mapping[IDs::parameter_name].toString());
            ++checked;
        }
    }
    EXPECT_GT (checked, 30);
}

TEST_F (ProcessorInstruments, AKeyboardNoteSoundsAtItsPitch)
{
    select (presetNamed ("Filter Sweep Pad"));
    render (blockSize); // the switch block silences everything
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    const auto out = render (48000, midi);
    const std::vector<float> tail (out.end() - 8192, out.end());
    ASSERT_GT (am::rms (tail, 0, tail.size()), 1.0e-4);
    const auto period = am::periodBetween (tail, 160, 280);
    ASSERT_GT (period, 0.0);
    EXPECT_NEAR (am::centsBetween (sampleRate / period, 220.0), 0.0, 5.0);
}

TEST_F (ProcessorInstruments, AMappedDrumTriggerStrikesTheKit)
{
    const auto kit = presetNamed ("Drum Kit");
    select (kit);
    auto& drums = instrumentOf (kit);
    ASSERT_NE (dynamic_cast<DrumyuvoProcessor*> (&drums), nullptr);
    EXPECT_TRUE (am::rms (render (blockSize), 0, blockSize) == 0.0);

    EXPECT_LT (valueOf (drums, "drum_select_1"), 1.0f); // the kick

    // A gesture mapping sets the value without notifying anyone.
    drums.getParameters()[0]->setValue (1.0f);
    const auto out = render (4096);
    EXPECT_GT (am::rms (out, 0, 4096), 1.0e-3);
}

namespace
{
float largestStep (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    float largest = 0.0f;
    for (auto i = begin + 1; i < end; ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}
} // namespace

// A player holds the sustain pedal and a chord on one preset, switches to another, lets go of the keys
// and the pedal there, and later comes back and plays a short note: the switch does not click, and the
// note ends when its key is let go, for the pedal is not left down on the first preset.
TEST_F (ProcessorInstruments, APedalReleasedOnAnotherPresetLeavesNoNoteHanging)
{
    const auto keys = presetNamed ("Bend Bass");
    const auto bells = presetNamed ("Glass Bells");
    const auto events = [] (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent (message, 0);
        return midi;
    };
    const auto pedal = [] (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); };
    const auto play = [this] (int numSamples, juce::MidiBuffer midi = {})
    {
        std::vector<float> out;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto block = render (blockSize, midi);
            midi.clear();
            out.insert (out.end(), block.begin(), block.end());
            runHandOver (processor);
        }
        return out;
    };

    select (keys);
    play (blockSize);
    auto out = play (
        24000, events ({pedal (true), juce::MidiMessage::noteOn (1, 60, 0.8f),
                        juce::MidiMessage::noteOn (1, 64, 0.8f), juce::MidiMessage::noteOn (1, 67, 0.8f)}));
    const auto held = out.size();
    ASSERT_GT (am::rms (out, held - 4800, held), 1.0e-3);

    select (bells);
    const auto switched = play (4800);
    out.insert (out.end(), switched.begin(), switched.end());
    // From the last sample before the switch on.
    EXPECT_LE (largestStep (out, held - 1, out.size()), largestStep (out, held - 4800, held));

    play (9600, events ({juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (1, 64),
                         juce::MidiMessage::noteOff (1, 67), pedal (false)}));

    select (keys);
    play (4800);
    play (9600, events ({juce::MidiMessage::noteOn (1, 72, 0.8f)}));
    const auto after = play (3 * 48000, events ({juce::MidiMessage::noteOff (1, 72)}));
    EXPECT_LT (am::rms (after, after.size() - 12000, after.size()), 1.0e-5);
}
