#pragma once

#include "link/BleMidiReceiver.h"
#include "link/BleMidiTransmitter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <limits>

// A controller's BLE-MIDI endpoint: notifications of the BLE-MIDI characteristic become MIDI messages,
// MIDI messages become packets written to it. The transport needs write (characteristic, bytes,
// with response).
template <typename Transport>
class BluetoothMidi : public ISysExHandler
{
public:
    static inline const juce::Uuid characteristic{"7772e5db-3868-4112-a1a9-f2669d106bf3"};

    BluetoothMidi (Transport& transportToUse, std::function<void (const juce::MidiMessage&)> onMidiToUse,
                   std::size_t maxPdu)
        : onMidi (std::move (onMidiToUse))
        , transport (transportToUse)
        , transmitter (maxPdu)
    {
    }

    // Writes go with response unless the characteristic offers only writes without; without response
    // no completion comes, so each write completes here.
    void setWriteWithResponse (bool withResponse)
    {
        const juce::ScopedLock held (lock);
        writeWithResponse = withResponse;
    }

    // A new maximum PDU applies from the next packet on; what is queued stays.
    void setMaxPdu (std::size_t maxPdu)
    {
        const juce::ScopedLock held (lock);
        transmitter.setMaxPdu (maxPdu);
    }

    // Bytes of one notification, on the thread that delivers them.
    void onDataReceived (gsl::span<const std::byte> bytes)
    {
        receiver.receive (gsl::span<const std::uint8_t> (reinterpret_cast<const std::uint8_t*> (bytes.data()),
                                                         bytes.size()),
                          onMidi);
    }

    // Queues one message for the controller and sends it when no write is in flight; false when it
    // was refused.
    bool sendMidi (const juce::MidiMessage& message)
    {
        {
            const juce::ScopedLock held (lock);

            if (!transmitter.queue (message))
                return false;
        }

        if (!inFlight)
            sendPending();

        return true;
    }

    void sendPending()
    {
        const juce::ScopedLock held (lock);

        // The endpoint keeps no clock: a message is due when it is queued, its time stamp only goes into
        // the packet.
        while (!inFlight && transmitter.isAtRest() &&
               transmitter.fill (std::numeric_limits<std::uint32_t>::max()))
        {
            const auto& packet = transmitter.packet();
            std::array<std::byte, BleMidiSendBuffers::txCapacity> bytes;
            packet.copyTo (bytes.data());
            inFlight = true;
            transport.write (characteristic, gsl::span<const std::byte> (bytes.data(), packet.size()),
                             writeWithResponse);

            if (writeWithResponse)
                return;

            inFlight = false;
            transmitter.dropPacket();
        }
    }

    // A failed write is tried once more; a second failure drops that packet, and a SysEx it carried
    // never reaches the controller as whole. A write without response was done with when it left: its
    // late failure changes nothing.
    void onWriteDone (bool success)
    {
        const juce::ScopedLock held (lock);

        if (!inFlight)
            return;

        inFlight = false;

        if (success)
        {
            failedWrites = 0;
            transmitter.dropPacket();
        }
        else if (++failedWrites > 1)
        {
            failedWrites = 0;
            transmitter.losePacket();
        }

        sendPending();
    }

    void handleSysEx (gsl::span<const std::uint8_t> assembly, std::uint32_t timeMs) override
    {
        // The short messages before it in the notification go first.
        receiver.deliverParsed (onMidi);

        const auto idSize = !assembly.empty() && assembly[0] == 0 ? std::size_t{3} : std::size_t{1};

        if (assembly.size() < idSize)
        {
            logMessage ("BLE-MIDI: a received SysEx of {} bytes is shorter than its manufacturer id",
                        assembly.size());
            return;
        }

        if (onMidi)
            onMidi (
                juce::MidiMessage::createSysExMessage (assembly.data(), static_cast<int> (assembly.size()))
                    .withTimeStamp (timeMs / 1000.0));
    }

protected:
    std::function<void (const juce::MidiMessage&)> onMidi;

private:
    Transport& transport;
    BleMidiReceiver receiver{*this};
    BleMidiTransmitter transmitter;
    juce::CriticalSection lock;
    std::atomic<bool> inFlight{false};
    bool writeWithResponse = true;
    int failedWrites = 0;
};
