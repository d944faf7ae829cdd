#include "link/BleMidiTransmitter.h"

#include "core/Log.h"

#include <cmath>
#include <limits>

namespace
{
// A time stamp in seconds to whole milliseconds, rounded in double precision: 4.095 s is 4095 ms.
std::uint32_t millisecondsOf (double seconds)
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<std::uint32_t>::max());
    const auto ms = std::round (seconds * 1000.0);
    return ms > 0.0 ? static_cast<std::uint32_t> (std::min (ms, largest)) : 0u;
}
} // namespace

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

    BleMidiSendBuffers::Queued entry;
    entry.status = raw[0];
    entry.data1 = size > 1 ? raw[1] : std::uint8_t{0};
    entry.data2 = size > 2 ? raw[2] : std::uint8_t{0};
    entry.timeMs = millisecondsOf (message.getTimeStamp());
    entry.order = buffers.nextOrder;

    if (!buffers.pending.push (entry))
    {
        logMessage ("BLE-MIDI: the send queue is full, a message was dropped");
        return false;
    }

    ++buffers.nextOrder;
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

    // The controller's side assembles no more than we do.
    if (size > BleMidi::maxSysExSize)
    {
        logMessage ("BLE-MIDI: a SysEx of {} bytes is over {} and was not sent", size, BleMidi::maxSysExSize);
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
    sysEx.timeMs = millisecondsOf (message.getTimeStamp());
    sysEx.order = buffers.nextOrder++;
    sysEx.present = true;
    return true;
}

void BleMidiTransmitter::losePacket()
{
    logMessage ("BLE-MIDI: a packet of {} bytes could not be written and was dropped", buffers.tx.size());
    buffers.tx.clear();
    machine.process_event (fsm::ble_midi_sender::packet_lost{});
}

bool BleMidiTransmitter::fill (std::uint32_t nowMs)
{
    if (buffers.tx.empty())
    {
        do
            machine.process_event (fsm::ble_midi_sender::step{nowMs});
        while (!isAtRest());
    }

    return !buffers.tx.empty();
}
