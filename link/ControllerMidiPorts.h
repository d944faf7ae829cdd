#pragma once

#include "platform/virtual_midi/VirtualMidiPorts.h"

#include <functional>
#include <memory>
#include <mutex>

// A controller's virtual MIDI input and output, named after it. Other software's MIDI sent to the
// input reaches the callback on the message thread with time 0; the controller's MIDI goes out on the
// output.
class ControllerMidiPorts
{
public:
    ControllerMidiPorts (virtual_midi::VirtualMidiPorts& portsToUse,
                         std::function<void (const juce::MidiMessage&)> onMessageFromOutside);
    // The input closes first, so nothing arrives for a controller that is going away.
    ~ControllerMidiPorts();

    // Opens both ports under the first free name of "name", "name (1)", "name (2)", ... among the
    // system's input ports, ours included, before the ports of the old name close.
    void rename (const juce::String& controllerName);

    // Any thread: the controller's MIDI goes out on the thread its notification arrived on.
    void send (const juce::MidiMessage& message);

    // Empty while no port of that direction is open.
    juce::String getInputName() const;
    juce::String getOutputName() const;

private:
    virtual_midi::VirtualMidiPorts& ports;
    std::function<void (const juce::MidiMessage&)> onMessage;
    // Held while the output sends and while it is replaced.
    mutable std::mutex outputLock;
    std::unique_ptr<virtual_midi::VirtualMidiOutput> output;
    std::unique_ptr<virtual_midi::VirtualMidiInput> input;
};
