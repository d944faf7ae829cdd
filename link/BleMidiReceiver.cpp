#include "link/BleMidiReceiver.h"

#include "core/Log.h"

BleMidiReceiver::BleMidiReceiver (ISysExHandler& sysExHandler)
    : machine (buffers, sysExHandler)
{
}

bool BleMidiReceiver::isAtRest() const noexcept
{
    return machine.in_state<fsm::ble_midi_parser::waiting_header>() ||
           machine.in_state<fsm::ble_midi_parser::sysex_pending>();
}

void BleMidiReceiver::receive (gsl::span<const std::uint8_t> bytes,
                               const std::function<void (const juce::MidiMessage&)>& onMidi)
{
    if (bytes.empty())
        return;

    const auto kept = std::min (bytes.size(), buffers.rx.room());

    if (kept < bytes.size())
        logMessage ("BLE-MIDI: a notification of {} bytes was cut to {}", bytes.size(), kept);

    for (std::size_t i = 0; i < kept; ++i)
        buffers.rx.push (bytes[i]);

    do
    {
        // A full ring is handed on at once, so a notification of many short messages loses none.
        if (buffers.parsed.full())
            deliverParsed (onMidi);

        machine.process_event (fsm::ble_midi_parser::process{});
    } while (!isAtRest());

    deliverParsed (onMidi);
}

void BleMidiReceiver::deliverParsed (const std::function<void (const juce::MidiMessage&)>& onMidi)
{
    for (std::size_t i = 0; onMidi && i < buffers.parsed.size(); ++i)
    {
        const auto& entry = buffers.parsed[i];
        const std::uint8_t raw[3]{entry.status, entry.data1, entry.data2};
        const auto size = 1 + static_cast<int> (BleMidi::dataBytesOf (entry.status));
        onMidi (juce::MidiMessage (raw, size, entry.timeMs / 1000.0));
    }

    buffers.parsed.clear();
}
