#include "processor/SoundingPlugins.h"

#include <array>
#include <cmath>

namespace
{
// Audio input channels 0 and 1 reach every plug-in, and its channels 0 and 1 reach the output.
constexpr int connectedChannels = 2;

// Before the first preparation a plug-in is sized for the framework's usual block and rate.
constexpr int unpreparedBlockSize = 512;
constexpr double unpreparedSampleRate = 44100.0;

constexpr int modWheel = 1;
constexpr int sustainPedal = 64;
constexpr int sostenutoPedal = 66;
constexpr int softPedal = 67;
constexpr int resetAllControllers = 121;
constexpr int pitchWheelCentre = 8192;

// A raised cosine: it leaves and reaches silence without a corner, so the fade adds no click of its own.
float gainAt (double faded) noexcept
{
    return static_cast<float> (0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * faded)));
}
} // namespace

struct SoundingPlugins::Plugin
{
    juce::AudioProcessorGraph::Node::Ptr node;
    juce::AudioProcessor* processor = nullptr;
    int inputs = 0;
    int outputs = 0;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;

    bool leaving = false;
    // How far its sound has faded: 0 is full, 1 is gone. It moves towards 1 while the plug-in leaves
    // and back to 0 while it plays.
    double faded = 0.0;
    // Whether it has heard its notes turned off since it started leaving.
    bool silenced = false;
    // Whether it takes part in the part of the block being played; the audio thread's.
    bool playsInPart = false;

    bool isGone() const noexcept { return leaving && silenced && faded >= 1.0; }
};

struct SoundingPlugins::Set
{
    std::vector<Plugin> plugins;
    int maximumBlockSize = 0;
    // The share of a whole fade that one sample takes.
    double fadeStep = 1.0;
    std::uint64_t serial = 0;
};

SoundingPlugins::SoundingPlugins() = default;

SoundingPlugins::~SoundingPlugins()
{
    clear();
}

void SoundingPlugins::addSilencing (juce::MidiBuffer& midi, int samplePosition)
{
    // Pedals first: a plug-in that keeps sustained notes through a notes-off lets them go then.
    for (int channel = 1; channel <= 16; ++channel)
        for (const auto pedal : {sustainPedal, sostenutoPedal, softPedal})
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, pedal, 0), samplePosition);
    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), samplePosition);

    // The wheels and pressure go back to rest, or the plug-in would play bent when its preset comes
    // back after they were let go on another. Each is sent on its own, as many plug-ins ignore the
    // reset of all controllers that follows.
    for (int channel = 1; channel <= 16; ++channel)
    {
        midi.addEvent (juce::MidiMessage::pitchWheel (channel, pitchWheelCentre), samplePosition);
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, modWheel, 0), samplePosition);
        midi.addEvent (juce::MidiMessage::channelPressureChange (channel, 0), samplePosition);
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, resetAllControllers, 0), samplePosition);
    }
}

void SoundingPlugins::publish (const Nodes& playing, const Nodes& leaving, int maximumBlockSize,
                               double sampleRate)
{
    auto set = std::make_unique<Set>();
    set->maximumBlockSize = maximumBlockSize > 0 ? maximumBlockSize : unpreparedBlockSize;
    const auto rate = sampleRate > 0.0 ? sampleRate : unpreparedSampleRate;
    set->fadeStep = 1.0 / juce::jmax (1.0, std::round (rate * fadeMs / 1000.0));
    set->serial = ++lastSerial;

    const auto add = [&set] (const juce::AudioProcessorGraph::Node::Ptr& node, bool isLeaving)
    {
        auto& plugin = set->plugins.emplace_back();
        plugin.node = node;
        plugin.processor = node->getProcessor();
        plugin.inputs = plugin.processor->getTotalNumInputChannels();
        plugin.outputs = plugin.processor->getTotalNumOutputChannels();
        plugin.audio.setSize (juce::jmax (plugin.inputs, plugin.outputs), set->maximumBlockSize);
        plugin.midi.ensureSize (midiBytesPerPlugin);
        plugin.leaving = isLeaving;
        // Until the audio thread finds it played before, a leaving plug-in never sounded under us.
        plugin.faded = isLeaving ? 1.0 : 0.0;
        plugin.silenced = isLeaving;
    };
    set->plugins.reserve (playing.size() + leaving.size());
    for (const auto& node : playing)
        add (node, false);
    for (const auto& node : leaving)
        add (node, true);

    collectGarbage();
    // A set the audio thread never took is nobody's but ours.
    delete published.exchange (set.release(), std::memory_order_acq_rel);
}

bool SoundingPlugins::hasFadedOut() const noexcept
{
    return fadedSerial.load (std::memory_order_acquire) == lastSerial;
}

void SoundingPlugins::collectGarbage()
{
    delete retired.exchange (nullptr, std::memory_order_acquire);
}

void SoundingPlugins::clear()
{
    collectGarbage();
    delete published.exchange (nullptr);
    delete std::exchange (live, nullptr);
    fadedSerial = lastSerial;
}

void SoundingPlugins::takePublished() noexcept
{
    // The set played so far goes back only into an empty slot, so that nothing is freed here.
    if (retired.load (std::memory_order_acquire) != nullptr)
        return;
    auto* next = published.exchange (nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;

    // A plug-in carries on from where the set before left it: how far it has faded, and whether it
    // has been silenced since it started leaving.
    if (live != nullptr)
    {
        for (auto& plugin : next->plugins)
        {
            for (const auto& before : live->plugins)
            {
                if (before.processor != plugin.processor)
                    continue;
                plugin.faded = before.faded;
                plugin.silenced = plugin.leaving && before.leaving && before.silenced;
                break;
            }
        }
    }

    retired.store (live, std::memory_order_release);
    live = next;
}

bool SoundingPlugins::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    takePublished();
    if (live == nullptr)
    {
        buffer.clear();
        return false;
    }

    auto silenced = false;
    const auto numSamples = buffer.getNumSamples();
    for (int start = 0; start < numSamples; start += live->maximumBlockSize)
        silenced = renderPart (*live, buffer, midi, start,
                               juce::jmin (live->maximumBlockSize, numSamples - start)) ||
                   silenced;

    auto anyLeft = false;
    for (const auto& plugin : live->plugins)
        anyLeft = anyLeft || (plugin.leaving && !plugin.isGone());
    if (!anyLeft)
        fadedSerial.store (live->serial, std::memory_order_release);

    return silenced;
}

bool SoundingPlugins::renderPart (Set& set, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                  int start, int length) noexcept
{
    const auto hostChannels = juce::jmin (connectedChannels, buffer.getNumChannels());

    // Every plug-in takes its copy of the input before any output is written over it.
    for (auto& plugin : set.plugins)
    {
        plugin.playsInPart = !plugin.isGone();
        if (!plugin.playsInPart)
            continue;

        plugin.audio.setSize (plugin.audio.getNumChannels(), length, false, false, true);
        for (int channel = 0; channel < plugin.audio.getNumChannels(); ++channel)
        {
            if (channel < juce::jmin (hostChannels, plugin.inputs))
                plugin.audio.copyFrom (channel, 0, buffer, channel, start, length);
            else
                plugin.audio.clear (channel, 0, length);
        }

        // A leaving plug-in hears nothing more of the block's MIDI: its notes are turned off once.
        plugin.midi.clear();
        if (!plugin.leaving)
            plugin.midi.addEvents (midi, start, length, -start);
        else if (!plugin.silenced)
            addSilencing (plugin.midi, 0);
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, start, length);

    auto silenced = false;
    for (auto& plugin : set.plugins)
    {
        if (!plugin.playsInPart)
            continue;

        auto& processor = *plugin.processor;
        const juce::ScopedTryLock callbackLock (processor.getCallbackLock());
        if (!callbackLock.isLocked() || processor.isSuspended())
            continue;

        processor.processBlock (plugin.audio, plugin.midi);
        if (plugin.leaving && !plugin.silenced)
            plugin.silenced = silenced = true;
        addOutput (set, plugin, buffer, start, length);
    }
    return silenced;
}

void SoundingPlugins::addOutput (Set& set, Plugin& plugin, juce::AudioBuffer<float>& buffer, int start,
                                 int length) noexcept
{
    const auto hostChannels = juce::jmin (connectedChannels, buffer.getNumChannels());
    if (plugin.outputs <= 0)
        return;
    // A plug-in with one output is heard on both sides.
    const auto sourceOf = [&plugin] (int channel) { return juce::jmin (channel, plugin.outputs - 1); };

    const auto target = plugin.leaving ? 1.0 : 0.0;
    if (plugin.faded == target)
    {
        if (!plugin.leaving)
            for (int channel = 0; channel < hostChannels; ++channel)
                buffer.addFrom (channel, start, plugin.audio, sourceOf (channel), 0, length);
        return;
    }

    std::array<float*, connectedChannels> outputs{};
    std::array<const float*, connectedChannels> inputs{};
    for (int channel = 0; channel < hostChannels; ++channel)
    {
        outputs[(size_t) channel] = buffer.getWritePointer (channel, start);
        inputs[(size_t) channel] = plugin.audio.getReadPointer (sourceOf (channel));
    }

    const auto step = plugin.leaving ? set.fadeStep : -set.fadeStep;
    for (int i = 0; i < length; ++i)
    {
        plugin.faded = juce::jlimit (0.0, 1.0, plugin.faded + step);
        const auto gain = gainAt (plugin.faded);
        for (int channel = 0; channel < hostChannels; ++channel)
            outputs[(size_t) channel][i] += gain * inputs[(size_t) channel][i];
    }
}
