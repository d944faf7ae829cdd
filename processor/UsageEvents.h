#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class KestrovaAudioProcessor;

// Usage events through the analytics singleton, sent only while the user has agreed.
class UsageEvents
{
public:
    explicit UsageEvents (KestrovaAudioProcessor& processor);

    // Links the singleton to the user id and to the destination the services make.
    void connect();

    void logEvent (const juce::String& name,
                   const std::vector<std::pair<juce::String, juce::String>>& parameters, int eventType);

private:
    KestrovaAudioProcessor& owner;
};
