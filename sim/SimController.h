#pragma once

#include "sim/SimFraming.h"
#include "sim/SimPeer.h"
#include "sim/SimStandaloneBank.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim
{
// A ring controller on a simulated peer: its advertisement and GATT database, the packet protocol
// on its own characteristic (frames reassembled from the written chunks, answers laid out by hand),
// streams of gestures and button packets on request, and faults in its answers.
class SimController
{
public:
    using Bytes = framing::Bytes;

    static const juce::Uuid controllerService;
    static const juce::Uuid packetCharacteristic;
    static const juce::Uuid midiService;
    static const juce::Uuid midiCharacteristic;

    struct Services
    {
        bool controller = true;
        bool midi = true;
    };

    // What goes wrong with the answers to one message id.
    enum class AnswerFault
    {
        none,
        // No answer at all.
        silent,
        // The answer is held until releaseHeldAnswers.
        late,
        // The record is one byte short; the header says so.
        wrongLength,
        // Framed with another maker's id.
        wrongManufacturerId,
        // Three stray bytes in front of the F0, in the same notification.
        bytesBeforeStart,
        // The packet is padded beyond 512 bytes.
        oversized
    };

    explicit SimController (SimPeer& peerToUse);
    SimController (SimPeer& peerToUse, Services services);
    ~SimController();

    SimPeer& getPeer() { return peer; }

    // Device information.
    void setFirmwareVersion (std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
    {
        version = {major, minor, patch};
    }
    void setMacAddress (std::array<std::uint8_t, 6> mac) { macAddress = mac; }
    // At most 16 characters; an unset serial number is marked with 0xFF in byte 19 of the record.
    void setSerialNumber (const std::string& serial)
    {
        serialNumber = serial;
        serialSet = true;
    }
    void clearSerialNumber() { serialSet = false; }

    void setAnswerFault (std::uint8_t id, AnswerFault fault) { faults[id] = fault; }
    // Sees every write the controller takes, before it is handled: a test can inject radio faults
    // between two chunks from here.
    void setWriteObserver (std::function<void (const SimPeer::Write&)> observer)
    {
        writeObserver = std::move (observer);
    }
    void releaseHeldAnswers();

    // Every packet received, in order; the settings (113) and Yuvofront (117) payloads it keeps.
    std::vector<Bytes> getReceivedPackets() const { return received; }
    int countReceived (std::uint8_t id, std::optional<std::uint8_t> firstPayloadByte = {}) const;
    const Bytes& getStoredSettings() const { return storedSettings; }
    const Bytes& getStoredYuvofront() const { return storedYuvofront; }
    SimStandaloneBank& getStandaloneBank() { return standaloneBank; }

    // Packets from the controller: header {1, id, length} and payload.
    static Bytes packet (std::uint8_t id, const Bytes& payload = {});
    // Gesture payload of eight-byte pairs {key, three filler bytes, float value}.
    static Bytes gesturePacket (const std::vector<std::pair<std::uint8_t, float>>& pairs);
    Bytes batteryPacket() const;

    // Notifies framed packets: each whole, two in one notification, or one cut before the offsets.
    void send (const Bytes& packetToSend);
    void sendTwoInOne (const Bytes& first, const Bytes& second);
    void sendSplit (const Bytes& packetToSend, std::initializer_list<std::size_t> cuts);
    // Raw bytes on the packet characteristic.
    void notifyRaw (const Bytes& bytes);

private:
    void onWrite (const SimPeer::Write& write);
    void handlePacket (const Bytes& received);
    void answer (std::uint8_t id, Bytes payload);
    void deliver (std::uint8_t id, Bytes payload, AnswerFault fault);

    Bytes deviceInformation() const;
    Bytes batteryRecord() const;
    Bytes settingsRecord() const;
    Bytes yuvofrontRecord() const;
    static Bytes gyroBiasRecord();

    SimPeer& peer;
    framing::Reassembler reassembler;
    std::array<std::uint8_t, 3> version{1, 7, 2};
    std::array<std::uint8_t, 6> macAddress{0xC0, 0xFF, 0xEE, 0x01, 0x02, 0x03};
    std::string serialNumber = "YV-000123";
    bool serialSet = true;
    float batteryLevel = 80.0f; // percent, as a controller reports it
    std::map<std::uint8_t, AnswerFault> faults;
    std::function<void (const SimPeer::Write&)> writeObserver;
    std::vector<std::pair<std::uint8_t, Bytes>> held;
    std::vector<Bytes> received;
    Bytes storedSettings;
    Bytes storedYuvofront;
    SimStandaloneBank standaloneBank;
};
} // namespace sim
