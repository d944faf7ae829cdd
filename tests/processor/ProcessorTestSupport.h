#pragma once

#include "core/IdentifiersModel.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/support/MessageLoopWaits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// A parameter whose name a test may change, as a plug-in does when it reorganises its parameters. Its
// value may be set on the thread that delivers gestures while a test reads it; it keeps the moment it
// was last set, on the steady clock.
class TestParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    explicit TestParameter (const juce::String& parameterName)
        : name (parameterName)
    {
    }

    juce::String getParameterID() const override { return name; }
    float getValue() const override { return value; }
    void setValue (float newValue) override
    {
        value = newValue;
        lastSet = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

    juce::String name;
    std::atomic<float> value{0.5f};
    std::atomic<std::chrono::steady_clock::rep> lastSet{0};
};

// A small instrument of the tests' own, hosted through a test-only plug-in format: it records the
// MIDI it is given, keeps a state text and, when asked, sounds a steady tone. Its channels are those
// of its description (mono or stereo).
class TestPluginInstance : public juce::AudioPluginInstance
{
public:
    explicit TestPluginInstance (const juce::PluginDescription& d)
        : juce::AudioPluginInstance (busesOf (d))
        , description (d)
    {
        for (const auto* name :
             {"Level", "Tone", "Attack", "Decay", "Sustain", "Release", "Cutoff", "Resonance"})
            addHostedParameter (std::make_unique<TestParameter> (name));
    }

    ~TestPluginInstance() override
    {
        if (onDestroyed != nullptr)
            onDestroyed (madeBy.lock() != nullptr);
    }

    TestParameter& parameter (int index) { return *dynamic_cast<TestParameter*> (getParameters()[index]); }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }
    void prepareToPlay (double sampleRate, int blockSize) override
    {
        preparedRate = sampleRate;
        preparedBlockSize = blockSize;
    }
    void releaseResources() override { preparedRate = 0.0; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++blocksProcessed;
        if (preparedRate <= 0.0)
            ++unpreparedBlocks;
        playedRate = preparedRate;
        for (const auto metadata : midi)
            received.push_back ({metadata.getMessage(), metadata.samplePosition});

        if (toneHz <= 0.0)
            return;
        const auto step = juce::MathConstants<double>::twoPi * toneHz / getSampleRate();
        for (int i = 0; i < buffer.getNumSamples(); ++i, tonePhase += step)
            for (int channel = 0; channel < getTotalNumOutputChannels(); ++channel)
                buffer.setSample (channel, i, toneLevel * (float) std::sin (tonePhase));
    }

    // The notes it would still sound now, by what it was sent: a key is held from its note-on to its
    // note-off, or on to the release of the sustain pedal that was down then; all notes off releases
    // the keys as their note-offs would.
    int heldNotes() const
    {
        std::array<std::set<int>, 16> down, sustained;
        std::array<bool, 16> pedal{};
        for (const auto& event : received)
        {
            const auto& m = event.message;
            const auto c = (std::size_t) m.getChannel() - 1;
            const auto release = [&] (int note)
            {
                if (down[c].erase (note) > 0 && pedal[c])
                    sustained[c].insert (note);
            };
            if (m.isNoteOn())
            {
                down[c].insert (m.getNoteNumber());
            }
            else if (m.isNoteOff())
            {
                release (m.getNoteNumber());
            }
            else if (m.isAllNotesOff())
            {
                for (const auto note : std::set<int> (down[c]))
                    release (note);
            }
            else if (m.isSustainPedalOn() || m.isSustainPedalOff())
            {
                pedal[c] = m.isSustainPedalOn();
                if (!pedal[c])
                    sustained[c].clear();
            }
        }
        int held = 0;
        for (std::size_t c = 0; c < 16; ++c)
            held += (int) (down[c].size() + sustained[c].size());
        return held;
    }
    // Where the pitch wheel, the mod wheel and the channel pressure stood when each note was struck, by
    // what it was sent, as a plug-in that ignores the reset of all controllers follows them.
    struct Controllers
    {
        int pitchWheel = 8192;
        int modWheel = 0;
        int pressure = 0;

        bool operator== (const Controllers&) const = default;
    };
    std::vector<Controllers> controllersOfNotesStruck() const
    {
        std::array<Controllers, 16> now{};
        std::vector<Controllers> struck;
        for (const auto& event : received)
        {
            const auto& m = event.message;
            if (m.getChannel() == 0)
                continue;
            auto& channel = now[(std::size_t) m.getChannel() - 1];
            if (m.isNoteOn())
                struck.push_back (channel);
            else if (m.isPitchWheel())
                channel.pitchWheel = m.getPitchWheelValue();
            else if (m.isControllerOfType (1))
                channel.modWheel = m.getControllerValue();
            else if (m.isChannelPressure())
                channel.pressure = m.getChannelPressureValue();
        }
        return struck;
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        destData.append (stateText.toRawUTF8(), stateText.getNumBytesAsUTF8());
    }
    void setStateInformation (const void* data, int size) override
    {
        stateText = juce::String::fromUTF8 (static_cast<const char*> (data), size);
    }

    struct Event
    {
        juce::MidiMessage message;
        int samplePosition;
    };

    juce::PluginDescription description;
    // Lives as long as the format that made this instance.
    std::weak_ptr<int> madeBy;
    // Told at destruction whether that format still stood.
    std::function<void (bool formatStands)> onDestroyed;
    juce::String stateText{"fresh"};
    std::vector<Event> received;
    int blocksProcessed = 0;
    // What it was prepared with last (a rate of 0 once released), the rate it was prepared with when it
    // last played, and the blocks it played unprepared.
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    double playedRate = 0.0;
    int unpreparedBlocks = 0;
    // A tone on every output while above 0.
    double toneHz = 0.0;
    float toneLevel = 0.5f;

private:
    static BusesProperties busesOf (const juce::PluginDescription& d)
    {
        const auto channels =
            d.numOutputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        return BusesProperties().withInput ("Input", channels, true).withOutput ("Output", channels, true);
    }

    double tonePhase = 0.0;
};

class TestPluginFormat : public juce::AudioPluginFormat
{
public:
    static juce::PluginDescription describe (const juce::String& name, int channels = 2)
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name;
        d.pluginFormatName = "Test";
        d.fileOrIdentifier = name;
        d.uniqueId = name.hashCode();
        d.version = "1.0.0";
        d.isInstrument = true;
        d.numInputChannels = channels;
        d.numOutputChannels = channels;
        return d;
    }

    juce::String getName() const override { return "Test"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override
    {
        return false;
    }

    void createPluginInstance (const juce::PluginDescription& d, double, int,
                               PluginCreationCallback callback) override
    {
        if (d.name.startsWith ("Broken"))
        {
            callback (nullptr, "Unknown test plug-in");
            return;
        }
        auto instance = std::make_unique<TestPluginInstance> (d);
        instance->madeBy = alive;
        callback (std::move (instance), {});
    }

private:
    std::shared_ptr<int> alive = std::make_shared<int>();
};

// Keeps the usage events the processor sends.
class CapturingDestination : public juce::AnalyticsDestination
{
public:
    explicit CapturingDestination (std::vector<AnalyticsEvent>& sink)
        : events (sink)
    {
    }
    void logEvent (const AnalyticsEvent& event) override { events.push_back (event); }

private:
    std::vector<AnalyticsEvent>& events;
};

// Services for a processor under test: the test format, no default formats, nothing else.
inline ProcessorServices createTestServices()
{
    ProcessorServices services;
    services.addDefaultPluginFormats = false;
    services.addPluginFormats = [] (juce::AudioPluginFormatManager& manager)
    { manager.addFormat (new TestPluginFormat()); };
    return services;
}

// A PRESET naming a plug-in of the test format.
inline juce::ValueTree makeTestPreset (const juce::String& id, const juce::String& pluginName)
{
    juce::ValueTree preset (IDs::PRESET);
    preset.setProperty (IDs::id, id, nullptr);
    if (pluginName.isNotEmpty())
    {
        const auto description = TestPluginFormat::describe (pluginName);
        juce::ValueTree plugin (IDs::PLUGIN);
        plugin.setProperty (IDs::id, description.createIdentifierString(), nullptr);
        plugin.setProperty (IDs::version, description.version, nullptr);
        preset.appendChild (plugin, nullptr);
    }
    return preset;
}

// The hand-over timer picks up what plug-ins report and finishes preset switches; tests run it
// directly instead of waiting.
inline void runHandOver (KestrovaAudioProcessor& processor)
{
    static_cast<juce::MultiTimer&> (processor).timerCallback (6);
}

// Runs the message loop until the condition holds or a generous bound passes.
template <typename Condition>
bool pumpMessagesUntil (Condition condition)
{
    return messageLoop::runUntil (condition);
}

// prepareToPlay leaves making the plug-ins to the message thread: runs it until they are made.
inline void prepareAndMakePlugins (KestrovaAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);
    pumpMessagesUntil ([&processor] { return processor.getPluginHost().getAudioInputNode() != nullptr; });
    messageLoop::deliverPosted();
}

inline TestPluginInstance* getTestPlugin (KestrovaAudioProcessor& processor, const juce::ValueTree& preset)
{
    const auto node = processor.getNodeForPreset (preset);
    return node != nullptr ? dynamic_cast<TestPluginInstance*> (node->getProcessor()) : nullptr;
}

// Swaps the processor's bank for one holding the given presets; returns the live bank.
inline juce::ValueTree replaceBank (KestrovaAudioProcessor& processor,
                                    std::initializer_list<juce::ValueTree> presets)
{
    juce::ValueTree bank (IDs::PRESET_BANK);
    bank.setProperty (IDs::id, "test", nullptr);
    for (const auto& preset : presets)
        bank.appendChild (preset, nullptr);

    processor.getModel().getState().removeChild (
        processor.getModel().getState().getChildWithName (IDs::PRESET_BANK), nullptr);
    processor.getModel().getState().addChild (bank, 0, nullptr);
    return bank;
}
