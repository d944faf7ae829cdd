#pragma once

#include "firmware/DfuProtocol.h"
#include "firmware/FirmwareUpdateMachine.h"
#include "firmware/UpdateInProgressMachine.h"
#include "fsm/Machine.h"
#include "link/BleAdapter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Updates the firmware of one controller: switches it into its bootloader when needed, then sends the
// init packet and the firmware image object by object. The adapter tree and the FIRMWARE_UPDATE tree
// drive the first machine, the bootloader's answers both. Every wait is bounded on the adapter's
// clock; a failure is reported once, in the tree's error and an UPDATE_FAILED pulse, and then the
// updater stands still. Everything runs on the adapter's executor, the message thread.
class FirmwareUpdater final : private juce::ValueTree::Listener
{
public:
    using Images = FirmwareImages;

    // The updater's handle on the controller; device points at the updater's current connection.
    struct BleTransport
    {
        BleAdapter* adapter = nullptr;
        juce::ValueTree* device = nullptr;
        juce::Uuid buttonless{"8ec90003-f315-4f60-9fb8-838830daea50"};
        juce::Uuid controlPoint{"8ec90001-f315-4f60-9fb8-838830daea50"};
        juce::Uuid packet{"8ec90002-f315-4f60-9fb8-838830daea50"};

        void writeControlPointByte (std::uint8_t opcode);
        void writeControlPointBytes (std::uint8_t opcode, std::uint8_t parameter);
        void writeControlPoint (gsl::span<const std::uint8_t> request);
        void writePacket (gsl::span<const std::uint8_t> bytes);
        void writeButtonlessByte (std::uint8_t opcode);

        // Control-point requests written and not completed yet, oldest first: the adapter completes a
        // device's writes in the order they were made.
        std::deque<std::vector<std::uint8_t>> requestsOnTheWay{};

    private:
        void write (const juce::Uuid& characteristic, gsl::span<const std::uint8_t> bytes, bool withResponse);
    };

    using SwitchMachine = fsm::machine<fsm::firmware_update<BleTransport>>;
    using TransferMachine = fsm::machine<fsm::update_in_progress<BleTransport>>;

    // Limits of the waits: finding the controller or its bootloader, and any one step after that.
    static constexpr int findTimeoutMs = 30000;
    static constexpr int stepTimeoutMs = 15000;
    // Interval of the check that hands over to the transfer and watches the time-outs.
    static constexpr int tickIntervalMs = 100;
    // A request the link refused is written again after this pause.
    static constexpr int requestRetryMs = 250;
    // A packet refused while the link was refusing already is sent again after this pause: about as long
    // as a few connection intervals.
    static constexpr int packetRetryMs = 30;
    // Writes the link refuses are tried again for this long while the bootloader takes nothing; then the
    // update stops and says the link refused them.
    static constexpr int linkRefusalLimitMs = 10000;
    // Making the same object again more often than this means the link keeps damaging it.
    static constexpr int maxRewinds = 5;
    // Answers at or before the offset their burst started from, without progress in between: the
    // bootloader takes nothing of what is sent. An answer to a burst the link refused part of is the
    // link's, and does not count.
    static constexpr int maxStalls = 5;

    FirmwareUpdater (BleAdapter& adapter, juce::String address, juce::MemoryBlock initPacket,
                     juce::MemoryBlock firmware);
    ~FirmwareUpdater() override;

    // One notification or indication of the bootloader; an invalid tree for bytes it cannot be.
    static juce::ValueTree parseResponse (gsl::span<const std::byte> bytes);

    juce::ValueTree getState() const { return state; }
    const SwitchMachine& getSwitchMachine() const { return switchMachine; }
    const TransferMachine& getTransferMachine() const { return transferMachine; }
    // The trace of both machines; a test or a debugging session may set its sink.
    fsm::logger& getTrace() { return trace; }

private:
    using Switch = fsm::firmware_update<BleTransport>;
    using Transfer = fsm::update_in_progress<BleTransport>;

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void handleNotification (gsl::span<const std::byte> bytes);
    void driveTransfer (const juce::ValueTree& response);
    bool isUsableAnswer (const DfuResponse& response) const;
    bool isUsableState() const;
    void countRewind (bool wasSending, bool wasSendingInit);
    void countStall();
    void packetRefused();
    void requestDone (bool success);
    bool tryAgainAfterRefusal();
    void askWhereItStands();
    void askUnlessAsked();

    void setPacketSize (int size);
    bool isPreparing() const;
    bool isTransferRunning() const;

    void scheduleTick();
    void tick();
    void noteProgress();
    void checkDeadline();

    void fail (const juce::String& text);
    bool isStopped() const;

    BleDevice::Callbacks callbacks;
    BleAdapter* adapter;
    juce::String address;
    juce::ValueTree device;
    juce::MemoryBlock initPacket;
    juce::MemoryBlock firmware;
    juce::ValueTree state;
    BleTransport transport;
    Images images;
    SentBurst burst;
    fsm::logger trace;
    SwitchMachine switchMachine;
    TransferMachine transferMachine;

    bool handedOver = false;
    bool stopped = false;
    std::uint32_t lastProgress = 0;
    bool resyncSent = false;
    int rewinds = 0;
    int initRewinds = 0;
    int confirmedAtLastRewind = 0;
    int stalls = 0;
    // When the link began refusing writes, while the bootloader has taken nothing since.
    std::optional<std::uint32_t> refusingSince;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FirmwareUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpdater)
};
