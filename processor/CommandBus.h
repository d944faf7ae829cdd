#pragma once

#include <juce_events/juce_events.h>

class KestrovaAudioProcessor;

// The command messages the views post to the processor: the plug-in of the current preset, and
// loading and saving preset banks.
class CommandBus
{
public:
    explicit CommandBus (KestrovaAudioProcessor& processor);

    // False when the message is not one of these commands.
    bool handleMessage (const juce::Message& message);

private:
    void replaceCurrentPlugin (int menuItemId);

    KestrovaAudioProcessor& owner;
};
