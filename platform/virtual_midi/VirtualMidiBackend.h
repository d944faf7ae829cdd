#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace virtual_midi
{
// The system's MIDI service as the virtual ports need it: named ports that other MIDI software can read
// from and write to.
class VirtualMidiBackend
{
public:
    // One complete MIDI message sent to a port by other software, on the backend's own thread.
    using Receive = std::function<void (const juce::uint8* bytes, std::size_t size)>;

    static constexpr int noPort = -1;

    virtual ~VirtualMidiBackend() = default;

    // A port of this name that other MIDI software sees as both an input and an output; noPort when
    // the service refused it.
    virtual int openPort (const juce::String& name, Receive receive) = 0;

    // When this returns, the port's receive function is not running and is never called again.
    virtual void closePort (int port) = 0;

    // Hands one complete MIDI message to the software reading the port; failures are ignored.
    virtual void send (int port, const juce::uint8* bytes, std::size_t size) = 0;

    // The names of the MIDI input ports of the system (ports that can be read from), ours included, as
    // the service gives them: other programs choose them, so they are bytes, not yet text.
    virtual std::vector<std::string> getInputPortNames() = 0;

    // The service's version text, empty when it is not available.
    virtual juce::String getDriverVersion() = 0;
};
} // namespace virtual_midi
