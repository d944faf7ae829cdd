#pragma once

#include "core/BezierPoints.h"
#include "link/GesturePayload.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <vector>

class KestrovaAudioProcessor;

// The road of a gesture inside the processor: each pair of a payload reaches the current preset's
// mapping at its key minus 16, which moves its plug-in parameter, plays its key command and keeps the
// value for the editors to draw.
class GesturePayloads : private juce::ValueTree::Listener
{
public:
    explicit GesturePayloads (KestrovaAudioProcessor& processor);
    ~GesturePayloads() override;

    // Message thread, where the adapter delivers notifications.
    void handleKestrovaPayload (const Yuvo::GesturePayload& payload);

    // The mapping's parameter in its preset's plug-in, or null when the mapping is not in a PRESET,
    // the preset has no plug-in node, or "parameter_id" names no parameter.
    juce::AudioProcessorParameter* getPluginParameter (const juce::ValueTree& mapping) const;

    // Sets the parameter from one value by the mapping's type: through its curve, as a click, or as
    // it is.
    void updatePluginParam (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter,
                            float value) const;

    // Lets go of the keys that key commands hold down; key work posted before is dropped.
    void releaseHeldKeys();

private:
    // What a payload needs of one mapping, read from the tree once instead of at every payload.
    struct Mapping
    {
        explicit Mapping (const juce::ValueTree& mappingTree = {});

        juce::ValueTree tree;
        int type = 0;
        BezierPoints points;
        std::uint8_t curveType = 0;
        std::uint8_t event = 0;
        int clickType = 0;
        // -1 when there is none, or it is no index at all.
        int parameterIndex = -1;
        bool hasKeyCommand = false;
        juce::KeyPress keyCommand;
    };

    // A key command a mapping holds down, with what the mapping said when it went down.
    struct HeldKey
    {
        juce::ValueTree mapping;
        juce::KeyPress key;
        std::uint8_t event = 0;
    };

    static constexpr std::size_t maxMappings = 8;

    void readCurrentPreset();
    juce::AudioPluginInstance* findPlugin (const juce::ValueTree& preset) const;
    void apply (const Mapping& mapping, juce::AudioProcessorParameter& parameter, float value) const;
    void playKeyCommand (const Mapping& mapping, float value);
    void scheduleTriggerReset (const juce::ValueTree& mapping) const;
    void typeKeyCommand (const HeldKey& stroke, bool down, bool up);
    // Whether the mapping is still in the model and still sends this key on this event.
    bool stillSends (const HeldKey& stroke) const;
    void releaseKeysOfChangedMappings();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    KestrovaAudioProcessor& owner;

    // The current preset's first eight mappings, read again after any change to the model.
    bool currentPresetRead = false;
    juce::ValueTree currentPreset;
    std::array<Mapping, maxMappings> mappings;
    std::size_t numMappings = 0;

    // Raised by every release, so that a key press posted before it cannot hold a key down after it.
    std::uint32_t keyGeneration = 0;
    // Released when their mapping goes or stops sending them: nothing else would let go of them.
    std::vector<HeldKey> heldKeys;
    bool missingKeyboardLogged = false;
};
