#pragma once

#include "sim/SimPeer.h"

#include <array>
#include <optional>
#include <vector>

namespace sim
{
// The BLE-MIDI side of a simulated controller: decodes what the program writes to the BLE-MIDI
// characteristic and records the MIDI in it, answers a device-information request carried there in
// SysEx, and notifies MIDI of its own. Encoder and decoder are its own, laid out byte by byte.
class SimBleMidi
{
public:
    using Bytes = std::vector<std::uint8_t>;

    static const juce::Uuid midiService;
    static const juce::Uuid midiCharacteristic;

    explicit SimBleMidi (SimPeer& peerToUse);

    // Adds the BLE-MIDI service to the peer, its characteristic writable with or without response.
    static void addService (SimPeer& peer, bool withResponse, bool withoutResponse);

    // Takes the peer's writes: those to the BLE-MIDI characteristic are decoded here.
    void attach();
    void handleWrite (const SimPeer::Write& write);

    // Every complete message received, SysEx with F0 and F7; packets taken out of SysEx with the
    // maker's id, unpacked.
    const std::vector<Bytes>& getReceivedMidi() const { return receivedMidi; }
    const std::vector<Bytes>& getReceivedPackets() const { return receivedPackets; }
    // A SysEx was begun and neither ended nor broken off.
    bool holdsUnfinishedSysEx() const { return inSysEx; }

    void setFirmwareVersion (std::array<std::uint8_t, 3> version) { firmwareVersion = version; }
    void setAnswersDeviceInfo (bool answers) { answersDeviceInfo = answers; }

    // Notifications, each one packet of at most the peer's maximum PDU (header byte 0x80, time 0).
    void sendNote (std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);
    // One packet: the first with its status, the rest in running status without timestamps.
    void sendProgramChanges (std::uint8_t channel, const Bytes& programs);
    // A SysEx (data without F0 and F7) with a real-time byte sent between two of its data bytes.
    void sendSysExWithRealTime (const Bytes& data, std::size_t realTimeBefore, std::uint8_t realTime);
    // A SysEx cut into packets of at most maxPacket bytes.
    void sendSysEx (const Bytes& data, std::size_t maxPacket);
    // A controller packet framed in SysEx with the maker's id.
    void sendPacket (const Bytes& packet, std::size_t maxPacket);
    void sendRaw (const Bytes& bytes);

    static Bytes pack7 (const Bytes& bytes);
    static Bytes unpack7 (const Bytes& packed);

private:
    void decode (const Bytes& packet);
    void finishSysEx();
    void answer (const Bytes& packet);

    SimPeer& peer;
    std::vector<Bytes> receivedMidi;
    std::vector<Bytes> receivedPackets;
    Bytes sysEx;
    bool inSysEx = false;
    std::array<std::uint8_t, 3> firmwareVersion{1, 7, 2};
    bool answersDeviceInfo = true;
};
} // namespace sim
