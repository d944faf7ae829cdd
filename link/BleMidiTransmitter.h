#pragma once

#include "link/BleMidiSender.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The sending half of a BLE-MIDI endpoint: queues messages and packs them into packets. Not locked:
// its owner serialises every call.
class BleMidiTransmitter
{
public:
    explicit BleMidiTransmitter (std::size_t maxPdu);

    // Packets are at most the link's maximum PDU and never above the packet ring.
    void setMaxPdu (std::size_t maxPdu) noexcept;

    // False, with a log line, when the message cannot be sent: the queue is full, a SysEx is still
    // waiting, the SysEx holds more than BleMidi::maxSysExSize bytes or fewer than its id needs, or the
    // bytes are no MIDI message to send. Messages leave in the order they were queued, earlier time
    // stamps first.
    bool queue (const juce::MidiMessage& message);

    // Packs the next packet when none is waiting, holding back messages stamped later than now;
    // answers whether a packet is waiting.
    bool fill (std::uint32_t nowMs);

    const FixedQueue<std::uint8_t, BleMidiSendBuffers::txCapacity>& packet() const noexcept
    {
        return buffers.tx;
    }
    void dropPacket() noexcept { buffers.tx.clear(); }
    // Drops a packet that could not be written; when it carried SysEx bytes, the rest of that SysEx
    // is not sent, and a SysEx the controller already holds part of is broken off in the next packet.
    void losePacket();

    bool isAtRest() const noexcept;

private:
    bool queueSysEx (const juce::MidiMessage& message);

    BleMidiSendBuffers buffers;
    fsm::machine<fsm::ble_midi_sender> machine;
};
