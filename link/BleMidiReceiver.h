#pragma once

#include "link/BleMidiParser.h"

// The receiving half of a BLE-MIDI endpoint: parses notifications and hands on what they hold.
class BleMidiReceiver
{
public:
    explicit BleMidiReceiver (ISysExHandler& sysExHandler);

    // Parses one notification; short messages go to the callback in order, SysEx to the handler.
    void receive (gsl::span<const std::uint8_t> bytes,
                  const std::function<void (const juce::MidiMessage&)>& onMidi);

    // Hands the short messages decoded so far to the callback, oldest first, and forgets them.
    void deliverParsed (const std::function<void (const juce::MidiMessage&)>& onMidi);

    bool isAtRest() const noexcept;

private:
    BleMidiReceiveBuffers buffers;
    fsm::machine<fsm::ble_midi_parser> machine;
};
