#pragma once

#include "platform/virtual_midi/VirtualMidiBackend.h"

#include <map>
#include <mutex>
#include <vector>

namespace virtual_midi
{
// An in-memory MIDI service: it keeps what other software would read from each port and plays the other
// software's part, sending to a port from a thread of its own.
class LoopbackMidiBackend : public VirtualMidiBackend
{
public:
    using Bytes = std::vector<juce::uint8>;

    int openPort (const juce::String& name, Receive receive) override;
    void closePort (int port) override;
    void send (int port, const juce::uint8* bytes, std::size_t size) override;
    std::vector<std::string> getInputPortNames() override;
    juce::String getDriverVersion() override { return "loopback"; }

    // Input ports of other software, listed before ours.
    void setForeignInputPorts (std::vector<std::string> names);

    // Sends one message to the open port of this name from another thread and waits until it was
    // handled; false when no such port is open.
    bool sendFromOutside (const juce::String& name, const Bytes& message);

    // Everything sent on ports of this name so far, oldest first.
    std::vector<Bytes> readBy (const juce::String& name);

    // Refuses every port opened from now on, as a service that is not running would.
    void setRefusesPorts (bool refuses);

    // "open <name>" and "close <name>" for every port, in order.
    juce::StringArray getJournal();

    // How many ports are open, and how many were ever opened.
    int getOpenPortCount();
    int getOpenedPortCount();

private:
    struct Port
    {
        juce::String name;
        Receive receive;
    };

    std::recursive_mutex lock;
    std::map<int, Port> open;
    std::map<juce::String, std::vector<Bytes>> sent;
    std::vector<std::string> foreign;
    juce::StringArray journal;
    bool refusing = false;
    int nextPort = 0;
};
} // namespace virtual_midi
