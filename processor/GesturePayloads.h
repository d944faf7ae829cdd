#pragma once

#include "link/GesturePayload.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

class KestrovaAudioProcessor;

// The road of a gesture inside the processor: each pair of a payload reaches the current preset's
// mapping at its key minus 16, which moves its plug-in parameter, plays its key command and keeps the
// value for the editors to draw.
class GesturePayloads
{
public:
    explicit GesturePayloads (KestrovaAudioProcessor& processor);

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
    void playKeyCommand (const juce::ValueTree& mapping, float value);
    void scheduleTriggerReset (const juce::ValueTree& mapping) const;

    KestrovaAudioProcessor& owner;
    // Raised by every release, so that a key press posted before it cannot hold a key down after it.
    std::uint32_t keyGeneration = 0;
    bool missingKeyboardLogged = false;
};
