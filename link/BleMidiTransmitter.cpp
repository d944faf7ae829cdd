#include "link/BleMidiTransmitter.h"

#include "core/Log.h"

BleMidiTransmitter::BleMidiTransmitter (std::size_t maxPdu)
    : machine (buffers)
{
    setMaxPdu (maxPdu);
}

void BleMidiTransmitter::setMaxPdu (std::size_t maxPdu) noexcept
{
    buffers.pdu = std::clamp (maxPdu, BleMidiSendBuffers::smallestPdu, BleMidiSendBuffers::txCapacity);
}

bool BleMidiTransmitter::isAtRest() const noexcept
{
    return machine.in_state<fsm::ble_midi_sender::at_rest>() ||
           machine.in_state<fsm::ble_midi_sender::sysex_split>();
}

bool BleMidiTransmitter::queue (const juce::MidiMessage& message)
{
    if (message.isSysEx())
        return queueSysEx (message);

    const auto* raw = message.getRawData();
    const auto size = message.getRawDataSize();

    if (size < 1 || size > 3 || raw[0] < 0x80 || raw[0] == 0xF0 || raw[0] == 0xF7 ||
        static_cast<std::size_t> (size) != 1 + BleMidi::dataBytesOf (raw[0]))
    {
        logMessage ("BLE-MIDI: a message of {} bytes starting {:#04x} is no message to send", size,
                    size > 0 ? raw[0] : 0);
        return false;
    }

    const BleMidiMessage entry{raw[0], size > 1 ? raw[1] : std::uint8_t{0},
                               size > 2 ? raw[2] : std::uint8_t{0},
                               static_cast<float> (message.getTimeStamp())};

    if (!buffers.pending.push (entry))
    {
        logMessage ("BLE-MIDI: the send queue is full, a message was dropped");
        return false;
    }

    return true;
}

bool BleMidiTransmitter::queueSysEx (const juce::MidiMessage& message)
{
    const auto* data = message.getSysExData();
    const auto size = static_cast<std::size_t> (message.getSysExDataSize());
    const auto idSize = size > 0 && data[0] == 0 ? std::size_t{3} : std::size_t{1};

    if (size < idSize)
    {
        logMessage ("BLE-MIDI: a SysEx of {} bytes holds no manufacturer id and was not sent", size);
        return false;
    }

    if (size - idSize > BleMidiSendBuffers::sysExCapacity)
    {
        logMessage ("BLE-MIDI: a SysEx of {} data bytes is over {} and was not sent", size - idSize,
                    BleMidiSendBuffers::sysExCapacity);
        return false;
    }

    auto& sysEx = buffers.sysEx;

    if (sysEx.present)
    {
        logMessage ("BLE-MIDI: a SysEx is still waiting to be sent, the new one was not sent");
        return false;
    }

    sysEx = {};
    std::copy (data, data + idSize, sysEx.id.begin());
    sysEx.idSize = idSize;
    std::copy (data + idSize, data + size, sysEx.data.begin());
    sysEx.size = size - idSize;
    sysEx.time = static_cast<float> (message.getTimeStamp());
    sysEx.present = true;
    return true;
}

bool BleMidiTransmitter::fill()
{
    if (buffers.tx.empty())
    {
        // The endpoint's clock stands at 0: messages are sent as soon as they are queued.
        do
            machine.process_event (fsm::ble_midi_sender::step{0.0f});
        while (!isAtRest());
    }

    return !buffers.tx.empty();
}
