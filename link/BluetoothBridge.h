#pragma once

#include "core/Log.h"
#include "link/BridgeSender.h"
#include "link/ControllerUuids.h"
#include "link/FixedRing.h"
#include "link/PacketBuilders.h"
#include "link/PacketFraming.h"

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// The packet link over the controller's own characteristic: frames packets into a transmit ring,
// streams them as writes with response (a window of eight in flight) and reassembles the notified
// bytes into packets. Transport needs write (uuid, bytes, withResponse).
template <typename Transport>
class BluetoothBridge
{
public:
    using PacketCallback = std::function<void (gsl::span<const std::byte>)>;

    static constexpr std::size_t ringSize = 650;
    static constexpr std::size_t windowSize = 8;
    // Chunk lengths are kept in one byte each.
    static constexpr std::size_t maxChunk = 255;
    static constexpr std::size_t maxPacket = 512;

    BluetoothBridge (Transport& transportToUse, PacketCallback packetCallback, std::size_t maxPdu)
        : transport (transportToUse)
        , onPacket (std::move (packetCallback))
        , link (*this, maxPdu)
    {
    }

    // Frames and queues one packet, then kicks the sender (also when the packet was refused).
    // False when the transmit ring has no room for the frame.
    bool sendPacket (std::vector<std::uint8_t> packet)
    {
        auto queued = false;

        {
            const juce::ScopedLock sl (lock);
            std::array<std::uint8_t, ringSize> frame;

            if (const auto length = PacketFraming::writeFrame (packet, frame))
                queued = link.tx.push (gsl::span<const std::uint8_t> (frame.data(), *length));
        }

        link.kick();
        return queued;
    }

    bool sendRequest (std::uint8_t id) { return sendPacket (Yuvo::Packets::request (id)); }
    bool sendQuery (std::uint8_t id) { return sendPacket (Yuvo::Packets::query (id)); }
    bool sendByte (std::uint8_t id, std::uint8_t value)
    {
        return sendPacket (Yuvo::Packets::byteMessage (id, value));
    }
    bool sendCommand5 (std::uint8_t value) { return sendPacket (Yuvo::Packets::command5 (value)); }
    bool requestDeviceInfo() { return sendRequest (Yuvo::MessageId::deviceInfo); }
    bool requestBatteryLevel() { return sendRequest (Yuvo::MessageId::battery); }
    bool requestSettings() { return sendQuery (Yuvo::MessageId::settings); }
    bool requestYuvofrontSlots() { return sendQuery (Yuvo::MessageId::yuvofront); }

    bool sendSettings (const Yuvo::DeviceSettings& record, std::uint8_t id)
    {
        return sendBuilt (Yuvo::Packets::settings (record, id));
    }

    bool sendPresetSlots (const Yuvo::PresetSlots& record, std::uint8_t id)
    {
        return sendBuilt (Yuvo::Packets::presetSlots (record, id));
    }

    bool sendYuvofrontPreset (const Yuvo::YuvofrontPreset& record, std::uint8_t id)
    {
        return sendBuilt (Yuvo::Packets::yuvofrontPreset (record, id));
    }

    bool sendDataPacket (std::uint8_t id, const Yuvo::BankRequest& request,
                         gsl::span<const std::uint8_t> bytes)
    {
        return sendBuilt (Yuvo::Packets::dataPacket (id, request, bytes));
    }

    class Link : private fsm::bridge_sender::owner
    {
    public:
        Link (BluetoothBridge& owner, std::size_t maxPduToUse)
            : bridge (owner)
            , maxPdu (maxPduToUse)
        {
        }

        // Every notification of the packet characteristic. Runs on one thread per connection.
        void onDataReceived (gsl::span<const std::byte> bytes)
        {
            std::size_t stray = 0;

            for (const auto value : bytes)
            {
                const auto byte = static_cast<std::uint8_t> (value);

                if (byte == PacketFraming::start)
                {
                    if (inFrame)
                        logMessage ("Packet link: a frame restarted before its end; {} bytes dropped",
                                    rxSize);

                    inFrame = true;
                    frameHasHighByte = false;
                    rxSize = 0;
                }
                else if (!inFrame)
                {
                    ++stray;
                }
                else if (byte == PacketFraming::end)
                {
                    inFrame = false;
                    handleFrame();
                }
                else if (byte >= 0x80)
                {
                    frameHasHighByte = true;
                }
                else if (rxSize == rx.size())
                {
                    logMessage (
                        "Packet link: received bytes overflow the receive buffer; a partial frame of {} "
                        "bytes dropped",
                        rxSize);
                    inFrame = false;
                    ++stray;
                }
                else
                {
                    rx[rxSize++] = byte;
                }
            }

            if (stray > 0)
                logMessage ("Packet link: {} bytes outside a frame dropped", stray);
        }

        // Every write completion of the packet characteristic; false for a write that failed or timed out.
        void onWriteDone (bool success)
        {
            const juce::ScopedLock sl (bridge.lock);

            if (success)
            {
                sender.process_event (fsm::bridge_sender::write_done{});
                return;
            }

            if (inFlight.empty())
                logMessage ("Packet link: a write failed with no chunk in flight");
            else
                logMessage ("Packet link: a write failed; its chunk of {} bytes is dropped",
                            inFlight.front());

            sender.process_event (fsm::bridge_sender::write_failed{});
        }

        // Applies to the chunks cut from now on; what is in flight or queued stays as it is, and
        // what waited for a usable size goes out.
        void setMaxPdu (std::size_t newMaxPdu)
        {
            const juce::ScopedLock sl (bridge.lock);
            maxPdu = newMaxPdu;
            kick();
        }

        void kick()
        {
            const juce::ScopedLock sl (bridge.lock);
            sender.process_event (fsm::bridge_sender::send_next{});
        }

        template <typename State>
        bool isIn() const
        {
            const juce::ScopedLock sl (bridge.lock);
            return sender.template in_state<State>();
        }

        std::size_t queuedBytes() const
        {
            const juce::ScopedLock sl (bridge.lock);
            return tx.size();
        }

        std::size_t chunksInFlight() const
        {
            const juce::ScopedLock sl (bridge.lock);
            return inFlight.size();
        }

    private:
        friend class BluetoothBridge;

        bool hasUnsent() const noexcept override { return inFlightBytes != tx.size(); }
        bool completesQueue() const noexcept override
        {
            return !inFlight.empty() && inFlight.front() == tx.size();
        }
        bool hasInFlight() const noexcept override { return !inFlight.empty(); }

        chunk sendChunk() noexcept override
        {
            if (inFlight.full())
                return chunk::windowFull;

            const auto length = std::min ({maxPdu, maxChunk, tx.size() - inFlightBytes});

            // A zero-length write would be counted as a chunk the controller never acknowledges.
            if (length == 0)
                return chunk::nothingUnsent;

            std::array<std::uint8_t, maxChunk> bytes;
            tx.copy (inFlightBytes, gsl::span<std::uint8_t> (bytes.data(), length));

            // Counted before the write, in case the transport completes it at once.
            inFlight.push (static_cast<std::uint8_t> (length));
            inFlightBytes += length;
            bridge.transport.write (bridge.characteristic,
                                    gsl::as_bytes (gsl::span<const std::uint8_t> (bytes.data(), length)),
                                    true);
            return chunk::written;
        }

        void consume() noexcept override
        {
            if (inFlight.empty())
                return;

            const auto length = inFlight.front();
            inFlight.pop();
            tx.pop (length);
            inFlightBytes -= length;
        }

        void handleFrame()
        {
            if (frameHasHighByte)
            {
                logMessage ("Packet link: a frame holding a byte above 0x7F dropped");
                return;
            }

            const auto packed =
                PacketFraming::packedPayload (gsl::span<const std::uint8_t> (rx.data(), rxSize));

            if (!packed.has_value())
                return;

            if (PacketFraming::unpackedLength (packed->size()) > packet.size())
            {
                logMessage ("Packet link: a frame of a {}-byte packet dropped; packets hold at most {} bytes",
                            PacketFraming::unpackedLength (packed->size()), packet.size());
                return;
            }

            const auto length = PacketFraming::unpack (*packed, packet);

            if (length.has_value() && bridge.onPacket)
                bridge.onPacket (gsl::as_bytes (gsl::span<const std::uint8_t> (packet.data(), *length)));
        }

        BluetoothBridge& bridge;
        std::size_t maxPdu;
        FixedRing<std::uint8_t, windowSize> inFlight;
        std::size_t inFlightBytes = 0;
        FixedRing<std::uint8_t, ringSize> tx;
        // The body of the frame being received, after its F0.
        std::array<std::uint8_t, ringSize> rx{};
        std::size_t rxSize = 0;
        bool inFrame = false;
        bool frameHasHighByte = false;
        std::array<std::uint8_t, maxPacket> packet{};
        fsm::machine<fsm::bridge_sender> sender{static_cast<fsm::bridge_sender::owner&> (*this)};
    };

    const juce::Uuid characteristic = Yuvo::Uuids::packetCharacteristic;
    Transport& transport;
    PacketCallback onPacket;
    juce::CriticalSection lock;
    Link link;

private:
    bool sendBuilt (std::optional<std::vector<std::uint8_t>> packet)
    {
        return packet.has_value() && sendPacket (std::move (*packet));
    }

    JUCE_DECLARE_NON_COPYABLE (BluetoothBridge)
};
