#pragma once

#include <juce_core/juce_core.h>

namespace update
{
// How the application names itself to the update service.
struct ApplicationDetails
{
    juce::String company;
    juce::String name;
    juce::String version;
};

// The application-update service, configured once in the order the setters are declared and then
// started with init. It runs its checks away from the caller's thread.
class Updater
{
public:
    virtual ~Updater() = default;

    virtual void setFeedAddress (const juce::String& address) = 0;
    // The key that signs the downloads, as PEM text.
    virtual void setPublicKey (const juce::String& pem) = 0;
    virtual void setApplicationDetails (const ApplicationDetails& details) = 0;
    virtual void init() = 0;

    // A check whose failures are only logged.
    virtual void checkWithoutWindow() = 0;
    // A check that also tells the user when there is nothing new or the check failed.
    virtual void checkWithWindow() = 0;
    virtual void setAutomaticChecks (bool enabled) = 0;
    // Stops a running check; nothing is announced afterwards.
    virtual void cleanUp() = 0;
};
} // namespace update
