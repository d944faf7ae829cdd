#pragma once

#include "sim/DfuWire.h"
#include "sim/SimulatedBluetooth.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sim
{
// A controller that can be updated: its application offers the buttonless characteristic and restarts
// into a bootloader peer at the next address, which takes the init packet and the firmware image
// object by object. The bootloader keeps what it received across link loss, computes its checksums
// over the bytes it actually holds, executes only an object it holds whole (else "operation not
// permitted", also for an object executed already) and activates the image once its last object is
// executed. Faults are set in `faults`; `onStep` sees every write the peers take, every answer they
// send and every link that comes up, before it happens, and may drop the link there.
class DfuTarget
{
public:
    static const juce::Uuid dfuService;
    static const juce::Uuid controlPoint;
    static const juce::Uuid packet;
    static const juce::Uuid buttonless;

    struct Options
    {
        ble::Address address = 0x0a0b0c0d0e0f;
        juce::String applicationName = "Yuvo";
        juce::String bootloaderName = "DfuTarg";
        bool startInBootloader = false;
        std::uint32_t commandObjectSize = 256;
        std::uint32_t dataObjectSize = 4096;
        int mtu = 247;
        // Strict: only the published length of each request is taken, as a checking bootloader does.
        sim::dfu::RequestLengths requestLengths = sim::dfu::RequestLengths::strict;
        // The image the init packet announces: its length ends the update, its bytes check what runs.
        std::vector<std::uint8_t> expectedFirmware;
    };

    // A packet as it reaches the bootloader: the object it goes into (the init packet's or a data
    // object), how much of that object the bootloader holds before it, and its length.
    struct Packet
    {
        bool command = false;
        std::size_t objectStart = 0;
        std::size_t held = 0;
        std::size_t objectSize = 0;
        std::size_t length = 0;

        bool isLastOfObject() const { return held + length >= objectSize; }
    };

    // An answer of the control point as it goes out: the request's opcode (0x03 for a receipt too) and
    // the kind of object selected.
    struct Answer
    {
        std::uint8_t opcode = 0;
        bool command = false;
        bool receipt = false;
    };

    struct Faults
    {
        std::uint8_t switchResult = 1;
        // The next receipts are never sent, or sent this much later.
        int receiptsToDrop = 0;
        int receiptsToDelay = 0;
        int receiptDelayMs = 0;
        // The next checksums reported for data at or beyond this offset are wrong; -1: every one.
        int checksumsToCorrupt = 0;
        std::size_t corruptFromOffset = 0;
        // Reported in Select answers for data in place of what the bootloader holds.
        std::optional<std::uint32_t> selectDataOffset;
        // The next Selects are answered with this error result.
        int selectsToFail = 0;
        bool initVerificationFails = false;
        bool firmwareVerificationFails = false;
        // The bootloader takes everything and answers nothing.
        bool silent = false;
        // Data packets count towards receipts but are not kept, so every receipt repeats the offset.
        bool dataPacketsLost = false;
        // Packets that vanish on the air, asked about each packet as it would arrive.
        std::function<bool (const Packet&)> losePacket;
        // Packets that arrive with a bit of their first byte flipped on the air.
        std::function<bool (const Packet&)> damagePacket;
        // Packet writes the link refuses, asked about each packet as it goes on the air.
        std::function<bool (const Packet&)> refusePacket;
        // Control-point writes the link refuses, asked about each request as it goes on the air.
        std::function<bool (const std::vector<std::uint8_t>&)> refuseRequest;
        // The link drops right after this answer has gone out.
        std::function<bool (const Answer&)> dropAfterAnswer;
    };

    enum class StepKind
    {
        write,
        answer,
        link
    };

    struct Step
    {
        StepKind kind = StepKind::write;
        int number = 0;
        juce::Uuid characteristic;
    };

    // Everything the link carried for the update: each PDU's payload plus 7 header bytes, 5 for each
    // write response.
    struct Traffic
    {
        std::uint64_t linkBytes = 0;
        std::uint64_t firmwareBytes = 0;
        int packets = 0;
        int rewinds = 0;
        // Packets that did not fit what was left of their object; the bootloader refuses them whole.
        int packetsPastObjectEnd = 0;
        // Requests answered with an error.
        int refusals = 0;
    };

    DfuTarget (SimulatedBluetooth& radio, Options options);
    ~DfuTarget();

    SimPeer& application() { return *applicationPeer; }
    SimPeer& bootloader() { return *bootloaderPeer; }
    // The peer that is present now.
    SimPeer& current();
    // Drops the link of the present peer; it keeps its state and advertises again.
    void dropLink();

    // Puts a partial update in place as if an earlier run had left it.
    void preload (std::vector<std::uint8_t> initBytes, bool initExecuted,
                  std::vector<std::uint8_t> firmwareBytes, std::size_t executedBytes);

    std::size_t getExecutedBytes() const { return executed; }
    std::size_t getHeldBytes() const { return data.size(); }
    bool hasActivated() const { return activated; }
    const std::vector<std::uint8_t>& getActivatedImage() const { return activatedImage; }
    const Traffic& getTraffic() const { return traffic; }
    void resetTraffic() { traffic = {}; }

    // What must hold whatever the updater does: empty when all is well.
    juce::StringArray checkInvariants() const;

    Faults faults;
    std::function<void (const Step&)> onStep;

private:
    void advertiseAll();
    bool takeStep (SimPeer& peer, StepKind kind, const juce::Uuid& characteristic);
    void send (SimPeer& peer, const juce::Uuid& characteristic, std::vector<std::uint8_t> bytes,
               bool receipt = false);
    void sendReceipt();

    void handleApplicationWrite (SimPeer& peer, const SimPeer::Write& write);
    void handleBootloaderWrite (SimPeer& peer, const SimPeer::Write& write);
    void handleRequest (const std::vector<std::uint8_t>& bytes);
    Packet nextPacket (std::size_t length) const;
    void handlePacket (const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> checksumAnswer (bool command);
    void execute();
    void activate();

    SimulatedBluetooth& radio;
    Options options;
    SimPeer* applicationPeer = nullptr;
    SimPeer* bootloaderPeer = nullptr;

    // The bootloader's memory, kept across link loss.
    std::vector<std::uint8_t> init;
    std::uint32_t initObjectSize = 0;
    bool initExecuted = false;
    std::vector<std::uint8_t> data;
    // Checksums of `data` kept running as packets arrive, and of its executed part, which a new object
    // rewinds to: a receipt costs nothing however much is held.
    std::uint32_t dataChecksum = 0;
    std::uint32_t executedChecksum = 0;
    std::size_t objectStart = 0;
    std::size_t objectSize = 0;
    std::size_t executed = 0;
    std::optional<std::size_t> lastCreatedStart;
    bool selectedCommand = true;
    std::uint32_t packetsPerReceipt = 0;
    std::uint32_t packetsSinceReceipt = 0;
    bool activated = false;
    std::vector<std::uint8_t> activatedImage;

    Traffic traffic;
    int steps = 0;
    std::vector<ble::Subscription> subscriptions;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace sim
