#pragma once

#include "core/SysExManufacturerId.h"
#include "link/BluetoothMidi.h"
#include "link/MessageIds.h"
#include "link/PacketFraming.h"

// The BLE-MIDI endpoint of a controller connection: every received message goes to the MIDI callback,
// and one that carries a controller packet in SysEx with the maker's id also goes, unpacked, to the
// packet callback. Packets to the controller travel the same way.
template <typename Transport>
class BluetoothMidiBridge : public BluetoothMidi<Transport>
{
public:
    using PacketCallback = std::function<void (gsl::span<const std::byte>)>;
    using MidiCallback = std::function<void (const juce::MidiMessage&)>;

    BluetoothMidiBridge (Transport& transportToUse, PacketCallback onPacketToUse, MidiCallback onMessageToUse,
                         std::size_t maxPdu)
        : BluetoothMidi<Transport> (transportToUse, nullptr, maxPdu)
        , onPacket (std::move (onPacketToUse))
        , onMessage (std::move (onMessageToUse))
    {
        this->onMidi = [this] (const juce::MidiMessage& message) { dispatch (message); };
    }

    // False when the packet does not fit a SysEx of the link or another SysEx is still waiting.
    bool sendPacket (gsl::span<const std::uint8_t> packet)
    {
        std::array<std::uint8_t, BleMidi::maxSysExSize> body{};
        std::copy (Yuvo::sysExManufacturerId.begin(), Yuvo::sysExManufacturerId.end(), body.begin());
        const auto packed = PacketFraming::pack (
            packet, gsl::span<std::uint8_t> (body).subspan (Yuvo::sysExManufacturerId.size()));

        if (!packed)
        {
            logMessage ("BLE-MIDI: a packet of {} bytes is too long to send", packet.size());
            return false;
        }

        return this->sendMidi (juce::MidiMessage::createSysExMessage (
            body.data(), static_cast<int> (Yuvo::sysExManufacturerId.size() + *packed)));
    }

    bool sendRequest (std::uint8_t id)
    {
        const std::array<std::uint8_t, 4> header{1, id, 0, 0};
        return sendPacket (header);
    }

    bool requestDeviceInfo() { return sendRequest (Yuvo::MessageId::deviceInfo); }

private:
    void dispatch (const juce::MidiMessage& message)
    {
        if (onPacket && message.isSysEx())
        {
            const auto body = gsl::span<const std::uint8_t> (
                message.getSysExData(), static_cast<std::size_t> (message.getSysExDataSize()));

            if (const auto packed = PacketFraming::packedPayload (body))
            {
                std::array<std::uint8_t, BleMidi::maxSysExSize> packet{};

                if (const auto size = PacketFraming::unpack (*packed, packet))
                    onPacket (gsl::as_bytes (gsl::span<const std::uint8_t> (packet.data(), *size)));
            }
        }

        if (onMessage)
            onMessage (message);
    }

    PacketCallback onPacket;
    MidiCallback onMessage;
};
