#include "link/ControllerMidiPorts.h"

#include "core/Log.h"
#include "core/Utf8Check.h"

ControllerMidiPorts::ControllerMidiPorts (virtual_midi::VirtualMidiPorts& portsToUse,
                                          std::function<void (const juce::MidiMessage&)> onMessageFromOutside)
    : ports (portsToUse)
    , onMessage (std::move (onMessageFromOutside))
{
}

ControllerMidiPorts::~ControllerMidiPorts()
{
    input.reset();
    const std::lock_guard<std::mutex> guard (outputLock);
    output.reset();
}

void ControllerMidiPorts::rename (const juce::String& controllerName)
{
    // Other programs name their ports as they like: their names become text only through the strict
    // reader.
    juce::StringArray taken;
    for (const auto& name : ports.getInputPortNames())
        taken.add (stringFromOutside (name.data(), name.size()));

    auto candidate = controllerName;

    for (int n = 1; taken.contains (candidate); ++n)
        candidate = controllerName + " (" + juce::String (n) + ")";

    auto newOutput = ports.createOutput (candidate);
    auto newInput = ports.createInput (candidate,
                                       [this] (const juce::MidiMessage& message)
                                       {
                                           if (onMessage)
                                               onMessage (message.withTimeStamp (0.0));
                                       });
    {
        const std::lock_guard<std::mutex> guard (outputLock);
        std::swap (output, newOutput);
    }
    input = std::move (newInput);

    logMessage ("Create MIDI ports for device: {}, in: {}, out: {}", controllerName, getInputName(),
                getOutputName());
}

void ControllerMidiPorts::send (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> guard (outputLock);
    if (output != nullptr)
        output->sendMessageNow (message);
}

juce::String ControllerMidiPorts::getInputName() const
{
    return input != nullptr && input->isOpen() ? input->getName() : juce::String();
}

juce::String ControllerMidiPorts::getOutputName() const
{
    const std::lock_guard<std::mutex> guard (outputLock);
    return output != nullptr && output->isOpen() ? output->getName() : juce::String();
}
