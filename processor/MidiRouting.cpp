#include "processor/MidiRouting.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "processor/KestrovaAudioProcessor.h"

MidiRouting::MidiRouting (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void MidiRouting::registerForMidiInput()
{
    if (deviceManager != nullptr || owner.program.getServices().findHostDeviceManager == nullptr)
        return;

    deviceManager = owner.program.getServices().findHostDeviceManager();
    if (deviceManager == nullptr)
        return;

    updateDefaultMidiOutput();
    deviceManager->addChangeListener (&owner);
    deviceManager->addMidiInputDeviceCallback ({}, &owner);
}

void MidiRouting::stopListening()
{
    if (deviceManager == nullptr)
        return;
    deviceManager->removeMidiInputDeviceCallback ({}, &owner);
    deviceManager->removeChangeListener (&owner);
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
            owner.program.getServices().executor->post (
                [weak = juce::WeakReference<KestrovaAudioProcessor> (&owner), message]
                {
                    if (weak != nullptr)
                        weak->learnMidi (message);
                });
            return;
        }
    }

    owner.midiThruQueue.push (message);
}

void MidiRouting::learnMidi (const juce::MidiMessage& message)
{
    auto preset = owner.getCurrentPreset();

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
