#pragma once

#include "platform/virtual_midi/VirtualMidiBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace virtual_midi
{
class VirtualMidiInput;
class VirtualMidiOutput;

// One backend port shared by the input and the output of one name; it stays open while either uses it.
struct SharedPort
{
    juce::String name;
    int handle = VirtualMidiBackend::noPort;
    // Devices using the port; two of one kind may share it, the newest input owning the hook.
    int inputs = 0;
    int outputs = 0;

    // Held while the hook runs and while it changes, so a change waits for a callback in progress.
    std::mutex hookLock;
    VirtualMidiBackend::Receive hook;
    const void* hookOwner = nullptr;

    void deliver (const juce::uint8* bytes, std::size_t size);
};

// The registry of the virtual ports by name. Inputs and outputs are made and destroyed on the message
// thread; received messages arrive on the backend's thread.
class VirtualMidiPorts
{
public:
    explicit VirtualMidiPorts (VirtualMidiBackend& backendToUse);
    ~VirtualMidiPorts();

    VirtualMidiPorts (const VirtualMidiPorts&) = delete;
    VirtualMidiPorts& operator= (const VirtualMidiPorts&) = delete;

    // The callback gets every received message on the message thread, with time stamp 0.
    std::unique_ptr<VirtualMidiInput> createInput (const juce::String& name,
                                                   std::function<void (const juce::MidiMessage&)> callback);
    std::unique_ptr<VirtualMidiOutput> createOutput (const juce::String& name);

    std::vector<std::string> getInputPortNames();
    juce::String getDriverVersion();

    bool isRegistered (const juce::String& name);

private:
    friend class VirtualMidiInput;
    friend class VirtualMidiOutput;

    SharedPort& getOrCreate (const juce::String& name);
    void releaseIfUnused (SharedPort& port);

    VirtualMidiBackend& backend;
    std::recursive_mutex lock;
    std::map<juce::String, std::unique_ptr<SharedPort>> ports;
};

// The receiving side of a virtual port. The backend's thread only pushes into a bounded queue, which the
// message thread drains into the callback.
class VirtualMidiInput : private juce::AsyncUpdater
{
public:
    static constexpr int queueCapacity = 256;

    ~VirtualMidiInput() override;

    const juce::String& getName() const noexcept { return port.name; }
    // False when the backend refused the port: nothing arrives.
    bool isOpen() const noexcept { return port.handle != VirtualMidiBackend::noPort; }

    // Hands the queued messages to the callback now; the message thread does this on its own.
    void deliverQueued();

private:
    friend class VirtualMidiPorts;

    VirtualMidiInput (VirtualMidiPorts& registryToUse, SharedPort& portToUse,
                      std::function<void (const juce::MidiMessage&)> callbackToUse);

    void push (const juce::uint8* bytes, std::size_t size);
    void handleAsyncUpdate() override;

    VirtualMidiPorts& registry;
    SharedPort& port;
    std::function<void (const juce::MidiMessage&)> callback;
    juce::AbstractFifo fifo{queueCapacity};
    std::array<juce::MidiMessage, queueCapacity> queue;
    std::atomic<int> dropped{0};
};

class VirtualMidiOutput
{
public:
    ~VirtualMidiOutput();

    const juce::String& getName() const noexcept { return port.name; }
    // False when the backend refused the port: what is sent goes nowhere.
    bool isOpen() const noexcept { return port.handle != VirtualMidiBackend::noPort; }
    void sendMessageNow (const juce::MidiMessage& message);

private:
    friend class VirtualMidiPorts;

    VirtualMidiOutput (VirtualMidiPorts& registryToUse, SharedPort& portToUse);

    VirtualMidiPorts& registry;
    SharedPort& port;
};
} // namespace virtual_midi
