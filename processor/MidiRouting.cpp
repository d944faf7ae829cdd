#include "processor/MidiRouting.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "platform/ble/Executor.h"
#include "processor/MidiThruQueue.h"
#include "processor/ProcessorModel.h"

MidiRouting::MidiRouting (const ProcessorModel& modelToUse, MidiThruQueue& thruQueue,
                          std::shared_ptr<ble::Executor> executorToUse,
                          std::function<juce::AudioDeviceManager*()> findDeviceManager,
                          juce::MidiInputCallback& inputCallback, juce::ChangeListener& deviceListener)
    : model (modelToUse)
    , thru (thruQueue)
    , executor (std::move (executorToUse))
    , findHostDeviceManager (std::move (findDeviceManager))
    , input (inputCallback)
    , deviceChanges (deviceListener)
{
    // Made here, on the message thread: the MIDI threads only take references to it.
    masterReference.getSharedPointer (this);
}

void MidiRouting::registerForMidiInput()
{
    if (deviceManager != nullptr || findHostDeviceManager == nullptr)
        return;

    deviceManager = findHostDeviceManager();
    if (deviceManager == nullptr)
        return;

    updateDefaultMidiOutput();
    deviceManager->addChangeListener (&deviceChanges);
    deviceManager->addMidiInputDeviceCallback ({}, &input);
}

void MidiRouting::stopListening()
{
    if (deviceManager == nullptr)
        return;
    deviceManager->removeMidiInputDeviceCallback ({}, &input);
    deviceManager->removeChangeListener (&deviceChanges);
}

void MidiRouting::updateDefaultMidiOutput()
{
    // The device manager's output object may be replaced on this thread at any time, so the MIDI
    // threads compare against a copy of its identifier instead.
    setDefaultMidiOutputIdentifier (deviceManager != nullptr ? deviceManager->getDefaultMidiOutputIdentifier()
                                                             : juce::String());
}

void MidiRouting::setDefaultMidiOutputIdentifier (const juce::String& identifier)
{
    const juce::SpinLock::ScopedLockType lock (defaultMidiOutputLock);
    defaultMidiOutputIdentifier = identifier;
}

void MidiRouting::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    routeIncomingMidi (source != nullptr ? source->getIdentifier() : juce::String(), message);
}

void MidiRouting::routeIncomingMidi (const juce::String& sourceIdentifier, const juce::MidiMessage& message)
{
    // MIDI from the device that is also the default output serves learning only and never goes thru.
    if (sourceIdentifier.isNotEmpty())
    {
        const juce::SpinLock::ScopedLockType lock (defaultMidiOutputLock);
        if (defaultMidiOutputIdentifier == sourceIdentifier)
        {
            // The tree is read on the message thread only: the learning happens there.
            executor->post (
                [weak = juce::WeakReference<MidiRouting> (this), message]
                {
                    if (weak != nullptr)
                        weak->learnMidi (message);
                });
            return;
        }
    }

    thru.push (message);
}

void MidiRouting::learnMidi (const juce::MidiMessage& message)
{
    auto preset = model.getCurrentPreset();

    const auto isBankOrProgram =
        message.isProgramChange() || (message.isController() && (message.getControllerNumber() == 0 ||
                                                                 message.getControllerNumber() == 32));
    if (preset.hasProperty (IDs::midi_learn) && isBankOrProgram)
    {
        if (message.isProgramChange())
        {
            preset.setProperty (IDs::midi_program, message.getProgramChangeNumber(), nullptr);
            preset.removeProperty (IDs::midi_learn, nullptr);
        }
        else
        {
            preset.setProperty (message.getControllerNumber() == 0 ? IDs::midi_bank_msb : IDs::midi_bank_lsb,
                                message.getControllerValue(), nullptr);
        }
        return;
    }

    auto mapping = preset.getChildWithProperty (IDs::midi_learn, true);
    if (mapping.isValid() && (message.isController() || message.isPitchWheel()))
    {
        mapping.setProperty (IDs::aux_midi, juce::String::toHexString (message.getRawData(), 3, 1), nullptr);
        mapping.removeProperty (IDs::midi_learn, nullptr);
    }
}
