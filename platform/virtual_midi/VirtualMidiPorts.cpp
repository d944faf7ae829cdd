#include "platform/virtual_midi/VirtualMidiPorts.h"

namespace virtual_midi
{
void SharedPort::deliver (const juce::uint8* bytes, std::size_t size)
{
    const std::scoped_lock hookHeld (hookLock);

    if (hook)
        hook (bytes, size);
}

//==============================================================================
VirtualMidiPorts::VirtualMidiPorts (VirtualMidiBackend& backendToUse)
    : backend (backendToUse)
{
}

VirtualMidiPorts::~VirtualMidiPorts()
{
    const std::scoped_lock held (lock);

    for (auto& [name, port] : ports)
        if (port->handle != VirtualMidiBackend::noPort)
            backend.closePort (port->handle);
}

std::unique_ptr<VirtualMidiInput>
VirtualMidiPorts::createInput (const juce::String& name,
                               std::function<void (const juce::MidiMessage&)> callback)
{
    const std::scoped_lock held (lock);
    auto& port = getOrCreate (name);
    ++port.inputs;
    return std::unique_ptr<VirtualMidiInput> (new VirtualMidiInput (*this, port, std::move (callback)));
}

std::unique_ptr<VirtualMidiOutput> VirtualMidiPorts::createOutput (const juce::String& name)
{
    const std::scoped_lock held (lock);
    auto& port = getOrCreate (name);
    ++port.outputs;
    return std::unique_ptr<VirtualMidiOutput> (new VirtualMidiOutput (*this, port));
}

std::vector<std::string> VirtualMidiPorts::getInputPortNames()
{
    return backend.getInputPortNames();
}

juce::String VirtualMidiPorts::getDriverVersion()
{
    return backend.getDriverVersion();
}

bool VirtualMidiPorts::isRegistered (const juce::String& name)
{
    const std::scoped_lock held (lock);
    return ports.count (name) != 0;
}

SharedPort& VirtualMidiPorts::getOrCreate (const juce::String& name)
{
    if (const auto found = ports.find (name); found != ports.end())
        return *found->second;

    auto port = std::make_unique<SharedPort>();
    port->name = name;
    auto* raw = port.get();
    port->handle = backend.openPort (name, [raw] (const juce::uint8* bytes, std::size_t size)
                                     { raw->deliver (bytes, size); });

    if (port->handle == VirtualMidiBackend::noPort)
        juce::Logger::writeToLog ("Virtual MIDI port refused: " + name);

    return *ports.emplace (name, std::move (port)).first->second;
}

void VirtualMidiPorts::releaseIfUnused (SharedPort& port)
{
    const std::scoped_lock held (lock);

    if (port.inputs > 0 || port.outputs > 0)
        return;

    const auto found = ports.find (port.name);

    if (found == ports.end() || found->second.get() != &port)
        return;

    // Closing waits for a receive in progress, so the entry is destroyed only afterwards.
    if (port.handle != VirtualMidiBackend::noPort)
        backend.closePort (port.handle);

    ports.erase (found);
}

//==============================================================================
VirtualMidiInput::VirtualMidiInput (VirtualMidiPorts& registryToUse, SharedPort& portToUse,
                                    std::function<void (const juce::MidiMessage&)> callbackToUse)
    : registry (registryToUse)
    , port (portToUse)
    , callback (std::move (callbackToUse))
{
    const std::scoped_lock hookHeld (port.hookLock);
    port.hook = [this] (const juce::uint8* bytes, std::size_t size) { push (bytes, size); };
    port.hookOwner = this;
}

VirtualMidiInput::~VirtualMidiInput()
{
    {
        const std::scoped_lock hookHeld (port.hookLock);

        // A newer input of the same name may have taken the hook; it keeps it.
        if (port.hookOwner == this)
        {
            port.hook = nullptr;
            port.hookOwner = nullptr;
        }
    }

    cancelPendingUpdate();

    const std::scoped_lock held (registry.lock);
    --port.inputs;
    registry.releaseIfUnused (port);
}

void VirtualMidiInput::push (const juce::uint8* bytes, std::size_t size)
{
    if (size == 0 || size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return;

    const auto write = fifo.write (1);

    if (write.blockSize1 + write.blockSize2 == 0)
    {
        ++dropped;
        triggerAsyncUpdate();
        return;
    }

    auto& slot =
        queue[static_cast<std::size_t> (write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2)];
    slot = juce::MidiMessage (bytes, static_cast<int> (size), 0.0);
    triggerAsyncUpdate();
}

void VirtualMidiInput::deliverQueued()
{
    if (const auto lost = dropped.exchange (0); lost > 0)
        juce::Logger::writeToLog ("Virtual MIDI input " + port.name + " was full: " + juce::String (lost) +
                                  " messages dropped");

    while (fifo.getNumReady() > 0)
    {
        const auto read = fifo.read (1);
        const auto index =
            static_cast<std::size_t> (read.blockSize1 > 0 ? read.startIndex1 : read.startIndex2);
        const auto message = std::move (queue[index]);
        queue[index] = juce::MidiMessage();

        if (callback)
            callback (message);
    }
}

void VirtualMidiInput::handleAsyncUpdate()
{
    deliverQueued();
}

//==============================================================================
VirtualMidiOutput::VirtualMidiOutput (VirtualMidiPorts& registryToUse, SharedPort& portToUse)
    : registry (registryToUse)
    , port (portToUse)
{
}

VirtualMidiOutput::~VirtualMidiOutput()
{
    const std::scoped_lock held (registry.lock);
    --port.outputs;
    registry.releaseIfUnused (port);
}

void VirtualMidiOutput::sendMessageNow (const juce::MidiMessage& message)
{
    if (port.handle != VirtualMidiBackend::noPort)
        registry.backend.send (port.handle, message.getRawData(),
                               static_cast<std::size_t> (message.getRawDataSize()));
}
} // namespace virtual_midi
