#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

// A device that did not open or start, as its type tells it: the device's name and why, in words for the
// user.
struct DeviceOpenFailure
{
    juce::String device;
    juce::String reason;
};

// A device type of the program that keeps the last of its devices that did not open, for the holder to
// tell. Message thread.
class DeviceOpenFailures
{
public:
    virtual ~DeviceOpenFailures() = default;

    // The last failure since the last call; none when every device opened.
    std::optional<DeviceOpenFailure> takeOpenFailure() { return std::exchange (last, std::nullopt); }

    void recordOpenFailure (const juce::String& device, const juce::String& reason)
    {
        last = DeviceOpenFailure{device, reason};
    }

private:
    std::optional<DeviceOpenFailure> last;
};
