#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// Where the collaborators report what the user does, for the usage statistics the user agreed to.
// Message thread.
class UsageLog
{
public:
    virtual ~UsageLog() = default;

    virtual void logEvent (const juce::String& name,
                           const std::vector<std::pair<juce::String, juce::String>>& parameters,
                           int eventType) = 0;
};
