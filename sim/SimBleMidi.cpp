#include "sim/SimBleMidi.h"

#include "core/SysExManufacturerId.h"

#include <cmath>
#include <string>

namespace sim
{
const juce::Uuid SimBleMidi::midiService ("03b80e5a-ede8-4b33-a751-6ce34ec4c700");
const juce::Uuid SimBleMidi::midiCharacteristic ("7772e5db-3868-4112-a1a9-f2669d106bf3");

SimBleMidi::SimBleMidi (SimPeer& peerToUse)
    : peer (peerToUse)
{
}

void SimBleMidi::addService (SimPeer& peer, bool withResponse, bool withoutResponse)
{
    std::uint32_t properties = ble::CharacteristicProperties::read | ble::CharacteristicProperties::notify;

    if (withResponse)
        properties |= ble::CharacteristicProperties::write;

    if (withoutResponse)
        properties |= ble::CharacteristicProperties::writeWithoutResponse;

    peer.addService (midiService, {{midiCharacteristic, properties}});
}

void SimBleMidi::attach()
{
    peer.setWriteHandler ([this] (SimPeer&, const SimPeer::Write& write) { handleWrite (write); });
}

void SimBleMidi::handleWrite (const SimPeer::Write& write)
{
    if (write.characteristic == midiCharacteristic)
        decode (write.bytes);
}

// Header, then per message: timestamp and status, data bytes; a data byte where a status may stand
// repeats the last channel status. A packet that goes on inside a SysEx starts with its data.
void SimBleMidi::decode (const Bytes& packet)
{
    if (packet.empty() || packet[0] < 0x80)
        return;

    std::uint8_t running = 0;
    std::size_t i = 1;

    while (i < packet.size())
    {
        const auto byte = packet[i];

        if (inSysEx)
        {
            if (byte < 0x80)
            {
                sysEx.push_back (byte);
                ++i;
            }
            else if (i + 1 < packet.size() && packet[i + 1] == 0xF7)
            {
                finishSysEx();
                i += 2;
            }
            else if (i + 1 < packet.size() && packet[i + 1] >= 0xF8)
            {
                receivedMidi.push_back ({packet[i + 1]});
                i += 2;
            }
            else
            {
                // Any other status breaks the SysEx off: it is dropped and the status read as such.
                inSysEx = false;
                sysEx.clear();
            }

            continue;
        }

        std::size_t at = i;

        if (byte >= 0x80)
            ++at; // timestamp

        if (at >= packet.size())
            return;

        auto status = running;

        if (packet[at] >= 0x80)
        {
            status = packet[at];
            ++at;
        }

        if (status == 0xF0)
        {
            inSysEx = true;
            sysEx = {0xF0};
            running = 0;
            i = at;
            continue;
        }

        if (status == 0)
            return;

        // Song position takes two data bytes, time code and song select one, other system bytes none.
        std::size_t dataCount = (status & 0xE0) == 0xC0 ? 1 : 2;

        if (status >= 0xF0)
            dataCount = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3 ? 1 : 0);

        if (at + dataCount > packet.size())
            return;

        Bytes message{status};
        message.insert (message.end(), packet.begin() + static_cast<std::ptrdiff_t> (at),
                        packet.begin() + static_cast<std::ptrdiff_t> (at + dataCount));
        receivedMidi.push_back (message);

        // System common messages end the running status; real-time ones leave it.
        if (status < 0xF0)
            running = status;
        else if (status < 0xF8)
            running = 0;

        i = at + dataCount;
    }
}

void SimBleMidi::finishSysEx()
{
    inSysEx = false;
    sysEx.push_back (0xF7);
    receivedMidi.push_back (sysEx);

    const auto& id = Yuvo::sysExManufacturerId;

    if (sysEx.size() < 2 + id.size() || !std::equal (id.begin(), id.end(), sysEx.begin() + 1))
        return;

    const auto packet =
        unpack7 (Bytes (sysEx.begin() + 1 + static_cast<std::ptrdiff_t> (id.size()), sysEx.end() - 1));
    receivedPackets.push_back (packet);
    answer (packet);
}

void SimBleMidi::answer (const Bytes& packet)
{
    if (!answersDeviceInfo || packet.size() < 4 || packet[0] != 1 || packet[1] != 3)
        return;

    // Version, nine unused bytes, the MAC address, the serial number text.
    Bytes record{firmwareVersion[0], firmwareVersion[1], firmwareVersion[2]};
    record.resize (12, 0);
    record.insert (record.end(), {0xC0, 0xFF, 0xEE, 0x0B, 0x1E, 0x01});
    for (const auto c : std::string ("YV-MIDI-01"))
        record.push_back (static_cast<std::uint8_t> (c));
    record.resize (35, 0);

    Bytes reply{1, 3, static_cast<std::uint8_t> (record.size()), 0};
    reply.insert (reply.end(), record.begin(), record.end());
    sendPacket (reply, static_cast<std::size_t> (peer.getMaxPduSize()));
}

void SimBleMidi::sendNote (std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    sendRaw ({0x80, 0x80, static_cast<std::uint8_t> (0x90 | channel), note, velocity});
}

void SimBleMidi::sendProgramChanges (std::uint8_t channel, const Bytes& programs)
{
    Bytes packet{0x80, 0x80, static_cast<std::uint8_t> (0xC0 | channel)};
    packet.insert (packet.end(), programs.begin(), programs.end());
    sendRaw (packet);
}

void SimBleMidi::sendSysExWithRealTime (const Bytes& data, std::size_t realTimeBefore, std::uint8_t realTime)
{
    Bytes packet{0x80, 0x80, 0xF0};

    for (std::size_t i = 0; i < data.size(); ++i)
    {
        if (i == realTimeBefore)
            packet.insert (packet.end(), {0x80, realTime});

        packet.push_back (data[i]);
    }

    packet.insert (packet.end(), {0x80, 0xF7});
    sendRaw (packet);
}

void SimBleMidi::sendSysEx (const Bytes& data, std::size_t maxPacket)
{
    Bytes packet{0x80, 0x80, 0xF0};

    for (const auto byte : data)
    {
        if (packet.size() == maxPacket)
        {
            sendRaw (packet);
            packet = {0x80};
        }

        packet.push_back (byte);
    }

    if (packet.size() + 2 > maxPacket)
    {
        sendRaw (packet);
        packet = {0x80};
    }

    packet.insert (packet.end(), {0x80, 0xF7});
    sendRaw (packet);
}

void SimBleMidi::sendPacket (const Bytes& packet, std::size_t maxPacket)
{
    Bytes data (Yuvo::sysExManufacturerId.begin(), Yuvo::sysExManufacturerId.end());
    const auto packed = pack7 (packet);
    data.insert (data.end(), packed.begin(), packed.end());
    sendSysEx (data, maxPacket);
}

void SimBleMidi::sendRaw (const Bytes& bytes)
{
    peer.notify (midiCharacteristic, bytes);
}

// Seven bits per byte, most significant first; the controller's length rule may add a zero byte.
SimBleMidi::Bytes SimBleMidi::pack7 (const Bytes& bytes)
{
    const auto length =
        static_cast<std::size_t> (std::ceil (static_cast<float> (bytes.size()) * (8.0f / 7.0f)));
    Bytes packed;
    std::uint32_t bits = 0;
    int held = 0;

    for (const auto byte : bytes)
    {
        bits = (bits << 8) | byte;
        held += 8;

        while (held >= 7)
        {
            held -= 7;
            packed.push_back (static_cast<std::uint8_t> ((bits >> held) & 0x7F));
        }
    }

    if (held > 0)
        packed.push_back (static_cast<std::uint8_t> ((bits << (7 - held)) & 0x7F));

    packed.resize (length, 0);
    return packed;
}

SimBleMidi::Bytes SimBleMidi::unpack7 (const Bytes& packed)
{
    Bytes bytes;
    std::uint32_t bits = 0;
    int held = 0;

    for (const auto byte : packed)
    {
        bits = (bits << 7) | (byte & 0x7Fu);
        held += 7;

        if (held >= 8)
        {
            held -= 8;
            bytes.push_back (static_cast<std::uint8_t> (bits >> held));
        }
    }

    return bytes;
}
} // namespace sim
