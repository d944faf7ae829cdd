#include "processor/SoundingPlugins.h"

namespace
{
// Audio input channels 0 and 1 reach every plug-in, and its channels 0 and 1 reach the output.
constexpr int connectedChannels = 2;

// Before the first preparation a plug-in is sized for the framework's usual block.
constexpr int unpreparedBlockSize = 512;
} // namespace

struct SoundingPlugins::Set
{
    struct Plugin
    {
        juce::AudioProcessorGraph::Node::Ptr node;
        juce::AudioProcessor* processor = nullptr;
        int inputs = 0;
        int outputs = 0;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
    };

    std::vector<Plugin> plugins;
    int maximumBlockSize = 0;
};

SoundingPlugins::SoundingPlugins() = default;

SoundingPlugins::~SoundingPlugins()
{
    clear();
}

void SoundingPlugins::publish (const std::vector<juce::AudioProcessorGraph::Node::Ptr>& nodes,
                               int maximumBlockSize)
{
    auto set = std::make_unique<Set>();
    set->maximumBlockSize = maximumBlockSize > 0 ? maximumBlockSize : unpreparedBlockSize;
    set->plugins.resize (nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        auto& plugin = set->plugins[i];
        plugin.node = nodes[i];
        plugin.processor = nodes[i]->getProcessor();
        plugin.inputs = plugin.processor->getTotalNumInputChannels();
        plugin.outputs = plugin.processor->getTotalNumOutputChannels();
        plugin.audio.setSize (juce::jmax (plugin.inputs, plugin.outputs), set->maximumBlockSize);
        plugin.midi.ensureSize (midiBytesPerPlugin);
    }

    collectGarbage();
    // A set the audio thread never took is nobody's but ours.
    delete published.exchange (set.release(), std::memory_order_acq_rel);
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
}

void SoundingPlugins::takePublished() noexcept
{
    // The set played so far goes back only into an empty slot, so that nothing is freed here.
    if (retired.load (std::memory_order_acquire) != nullptr)
        return;
    if (auto* next = published.exchange (nullptr, std::memory_order_acq_rel))
    {
        retired.store (live, std::memory_order_release);
        live = next;
    }
}

void SoundingPlugins::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    takePublished();
    if (live == nullptr || live->plugins.empty())
    {
        buffer.clear();
        return;
    }

    const auto numSamples = buffer.getNumSamples();
    for (int start = 0; start < numSamples; start += live->maximumBlockSize)
        renderPart (*live, buffer, midi, start, juce::jmin (live->maximumBlockSize, numSamples - start));
}

void SoundingPlugins::renderPart (Set& set, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                  int start, int length) noexcept
{
    const auto hostChannels = juce::jmin (connectedChannels, buffer.getNumChannels());

    // Every plug-in takes its copy of the input before any output is written over it.
    for (auto& plugin : set.plugins)
    {
        plugin.audio.setSize (plugin.audio.getNumChannels(), length, false, false, true);
        for (int channel = 0; channel < plugin.audio.getNumChannels(); ++channel)
        {
            if (channel < juce::jmin (hostChannels, plugin.inputs))
                plugin.audio.copyFrom (channel, 0, buffer, channel, start, length);
            else
                plugin.audio.clear (channel, 0, length);
        }
        plugin.midi.clear();
        plugin.midi.addEvents (midi, start, length, -start);
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, start, length);

    for (auto& plugin : set.plugins)
    {
        auto& processor = *plugin.processor;
        const juce::ScopedTryLock callbackLock (processor.getCallbackLock());
        if (!callbackLock.isLocked() || processor.isSuspended())
            continue;

        processor.processBlock (plugin.audio, plugin.midi);
        for (int channel = 0; channel < juce::jmin (hostChannels, plugin.outputs); ++channel)
            buffer.addFrom (channel, start, plugin.audio, channel, 0, length);
    }
}
