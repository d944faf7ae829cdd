#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace ble
{
class Executor;
}

class MidiThruQueue;
class ProcessorModel;

// MIDI from the input devices: passed through to the output, or, from the device that is also the
// default output, used to learn a preset's bank and program or a mapping's "aux_midi".
class MidiRouting
{
public:
    // The input callback and the change listener are registered with the holder's device manager once
    // it exists; the learning runs on the executor.
    MidiRouting (const ProcessorModel& model, MidiThruQueue& thru, std::shared_ptr<ble::Executor> executor,
                 std::function<juce::AudioDeviceManager*()> findHostDeviceManager,
                 juce::MidiInputCallback& input, juce::ChangeListener& deviceChanges);

    // Message thread, once the holder's device manager exists.
    void registerForMidiInput();
    // Message thread: the device manager's MIDI and changes are heard no more.
    void stopListening();
    bool isDeviceManager (const juce::ChangeBroadcaster* source) const noexcept
    {
        return source != nullptr && source == deviceManager;
    }
    void updateDefaultMidiOutput();
    // The device whose MIDI serves learning; empty when there is no default output.
    void setDefaultMidiOutputIdentifier (const juce::String& identifier);

    // MIDI driver threads.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message);
    // The same for MIDI from the device with this identifier.
    void routeIncomingMidi (const juce::String& sourceIdentifier, const juce::MidiMessage& message);

    // Message thread.
    void learnMidi (const juce::MidiMessage& message);

private:
    const ProcessorModel& model;
    MidiThruQueue& thru;
    std::shared_ptr<ble::Executor> executor;
    std::function<juce::AudioDeviceManager*()> findHostDeviceManager;
    juce::MidiInputCallback& input;
    juce::ChangeListener& deviceChanges;
    // The holder's, found once it exists; it outlives the processor.
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::SpinLock defaultMidiOutputLock;
    juce::String defaultMidiOutputIdentifier;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiRouting)
    JUCE_DECLARE_NON_COPYABLE (MidiRouting)
};
