#pragma once

#include "core/BezierPoints.h"
#include "link/GesturePayload.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ble
{
class Executor;
}

class KeyboardOutput;
class PresetNodes;
class ProcessorModel;

// The road of a gesture inside the processor: each pair of a payload reaches the current preset's
// mapping at its key minus 16, which moves its plug-in parameter, plays its key command and keeps the
// value for the editors to draw. A payload is applied on the thread that delivers it, from what the
// message thread last published of the current preset's mappings, so that a busy window never holds a
// gesture back; only the display values, the key commands and the trigger resets go to the message
// thread.
class GesturePayloads : private juce::ValueTree::Listener
{
public:
    // Posted work runs on the executor; key commands go to the keyboard, or nowhere without one.
    GesturePayloads (ProcessorModel& model, const PresetNodes& nodes, std::shared_ptr<ble::Executor> executor,
                     std::shared_ptr<KeyboardOutput> keyboard);
    ~GesturePayloads() override;

    // Any thread: the one that delivers the controller's notifications (the message thread for the
    // simulated radio). Takes no lock the message thread holds for long and never waits for it. The
    // controller names who holds the keys its key commands press: a key two controllers hold stays
    // down until both let go.
    void handleKestrovaPayload (const Yuvo::GesturePayload& payload, const juce::String& controller = {});

    // Message thread: publishes the current preset's mappings again, for the next payload. Edits of the
    // model publish by themselves; the plug-in graph calls this when a preset's node comes or goes.
    void publishCurrentPreset();
    // Message thread: frees what was published before, once no payload reads it any more.
    void collectGarbage();
    // Message thread, once no payload can arrive any more: lets go of everything published and of the
    // plug-ins it holds.
    void clear();

    // The mapping's parameter in its preset's plug-in, or null when the mapping is not in a PRESET,
    // the preset has no plug-in node, or "parameter_id" names no parameter. Message thread.
    juce::AudioProcessorParameter* getPluginParameter (const juce::ValueTree& mapping) const;

    // Sets the parameter from one value by the mapping's type: through its curve, as a click, or as
    // it is. Message thread.
    void updatePluginParam (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter,
                            float value) const;

    // Lets go of the keys that key commands hold down; key work posted before is dropped.
    void releaseHeldKeys();
    // The same for the keys held through one controller only (message thread): the others' stay down.
    void releaseHeldKeysOf (const juce::String& controller);

    // Payloads are dropped while paused: from a preset switch until the controllers have taken the
    // new preset's slots. Any thread.
    void setPaused (bool shouldPause) noexcept { paused = shouldPause; }
    bool isPaused() const noexcept { return paused; }

    static constexpr std::size_t maxMappings = 8;

private:
    // What a payload needs of one mapping, read from the tree by the message thread.
    struct Mapping
    {
        explicit Mapping (const juce::ValueTree& mappingTree = {},
                          juce::AudioPluginInstance* plugin = nullptr);

        // Only copied into the work a payload posts, never read off the message thread.
        juce::ValueTree tree;
        int type = 0;
        BezierPoints points;
        std::uint8_t curveType = 0;
        std::uint8_t event = 0;
        int clickType = 0;
        // In the plug-in the publication holds; null when there is none to move.
        juce::AudioProcessorParameter* parameter = nullptr;
        bool hasKeyCommand = false;
        juce::KeyPress keyCommand;
    };

    // The current preset's first mappings as the message thread published them. Nothing in it changes
    // once published but the display values that payloads leave for the window.
    struct Publication
    {
        std::uint64_t generation = 0;
        // Keeps the plug-in alive while a payload may still set its parameters.
        juce::AudioProcessorGraph::Node::Ptr node;
        std::array<Mapping, maxMappings> mappings;
        std::size_t numMappings = 0;

        std::array<std::atomic<float>, maxMappings> shown{};
        std::atomic<std::uint32_t> shownMappings{0};
        std::atomic<bool> showPosted{false};
    };

    // A payload's hold on the latest publication: none is freed while a payload holds one.
    class Reading;

    // A key command a mapping holds down for a controller, with what the mapping said when it went down.
    struct HeldKey
    {
        juce::ValueTree mapping;
        juce::KeyPress key;
        std::uint8_t event = 0;
        juce::String controller;
    };

    juce::AudioPluginInstance* findPlugin (const juce::ValueTree& preset) const;
    void apply (const Mapping& mapping, juce::AudioProcessorParameter& parameter, float value) const;
    void playKeyCommand (const Mapping& mapping, float value, const juce::String& controller);
    // Whether key work posted at the generation came after the last release of its controller's keys.
    bool isCurrent (std::uint32_t generation, const juce::String& controller) const;
    void scheduleTriggerReset (const juce::ValueTree& mapping) const;
    void showValues (std::uint64_t generation);
    void typeKeyCommand (const HeldKey& stroke, bool down, bool up);
    // Whether the mapping is still in the model and still sends this key on this event.
    bool stillSends (const HeldKey& stroke) const;
    void releaseKeysOfChangedMappings();
    // Whether an edit of this node can change the current preset or its mappings.
    bool concernsCurrentPreset (const juce::ValueTree& tree) const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    ProcessorModel& model;
    const PresetNodes& nodes;
    const std::shared_ptr<ble::Executor> executor;
    const std::shared_ptr<KeyboardOutput> keyboard;
    // The work a payload posts holds it weakly, and finds out from it whether this is still there: a
    // framework weak reference could not be made off the message thread.
    std::shared_ptr<GesturePayloads*> self = std::make_shared<GesturePayloads*> (this);

    std::atomic<bool> paused{false};
    std::atomic<Publication*> published{nullptr};
    std::atomic<int> readers{0};
    // The message thread's: every publication not freed yet, the latest last.
    std::vector<std::unique_ptr<Publication>> publications;
    std::uint64_t lastGeneration = 0;
    juce::ValueTree currentPreset;

    // Raised by every release, so that a key press posted before it cannot hold a key down after it.
    std::atomic<std::uint32_t> keyGeneration{0};
    // The generation of the last release of every controller's keys, and of each controller's own
    // (message thread).
    std::uint32_t allReleasedAt = 0;
    std::map<juce::String, std::uint32_t> controllerReleasedAt;
    // Released when their mapping goes or stops sending them: nothing else would let go of them.
    std::vector<HeldKey> heldKeys;
    bool missingKeyboardLogged = false;
};
