#pragma once

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/TreeHelpers.h"
#include "firmware/FirmwareUpdater.h"
#include "link/BleAdapter.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"
#include "sim/DfuTarget.h"
#include "sim/SimulatedBluetooth.h"

#include <memory>
#include <optional>
#include <vector>

namespace firmware_test
{
// What the updater tells the user when it stops.
inline const juce::String notFound =
    "The controller was not found. Make sure it is switched on and within reach.";
inline const juce::String bootloaderNotFound = "The controller did not come back in its update mode.";
inline const juce::String lostWhilePreparing =
    "The connection to the controller was lost while preparing the update.";
inline const juce::String lostDuringTransfer =
    "The connection to the controller was lost during the update. Close this "
    "window: the update will be offered again and continue where it stopped.";
inline const juce::String verificationFailed = "The controller could not verify the new firmware.";
inline const juce::String stoppedAnswering = "The controller stopped answering.";
inline const juce::String damaged = "The firmware kept arriving damaged at the controller.";
inline const juce::String unusableValues = "The controller reported values the update cannot use.";
inline const juce::String noProgress =
    "The update made no progress: the controller did not take the firmware.";
inline const juce::String linkRefused =
    "The Bluetooth link refused the writes to the controller. Close this window: the update will be offered "
    "again and continue where it stopped.";

// The updater's reading of a bootloader's answer.
inline juce::ValueTree parseResponse (const std::vector<std::uint8_t>& bytes)
{
    return FirmwareUpdater::parseResponse (
        gsl::as_bytes (gsl::span<const std::uint8_t> (bytes.data(), bytes.size())));
}

// Bytes that differ from position to position, so a misplaced slice shows in the checksum.
inline std::vector<std::uint8_t> pattern (std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes (size);
    auto value = seed * 2654435761u + 1;

    for (auto& byte : bytes)
    {
        value = value * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t> (value >> 24);
    }

    return bytes;
}

// What the FIRMWARE_UPDATE tree announced: the pulses and the texts they carried.
struct PulseRecorder : juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        if (child.hasType (IDs::UPDATE_FAILED))
            failures.add (child[IDs::error].toString());
        if (child.hasType (IDs::UPDATE_FINISHED))
            ++finishes;
    }

    juce::StringArray failures;
    int finishes = 0;
};

// The adapter, the simulated radio with one updatable controller and the updater, on a manual
// executor and clock. The adapter scans for the DFU service as the processor does.
class UpdateHarness
{
public:
    static constexpr std::size_t placeholderSize = 176256;

    explicit UpdateHarness (std::size_t firmwareSize = placeholderSize, sim::DfuTarget::Options options = {})
        : initPacket (pattern (142, 7))
        , firmware (pattern (firmwareSize, 11))
    {
        options.expectedFirmware = firmware;
        address = options.address;
        target = std::make_unique<sim::DfuTarget> (radio, options);
        adapter = std::make_unique<BleAdapter> (nullptr, radio, executor, clock);
        executor.runPending();
        scan();
    }

    ~UpdateHarness()
    {
        observed = {};
        updater.reset();
        adapter.reset();
    }

    void scan() { adapter->scan (true, {sim::DfuTarget::dfuService}); }

    // Offers the update for a device (the application's address unless told otherwise) and starts it.
    void offerAndStart (std::optional<ble::Address> device = {})
    {
        observed = {};
        updater.reset();
        pulses.failures.clear();
        pulses.finishes = 0;
        updater = std::make_unique<FirmwareUpdater> (*adapter,
                                                     BleAdapter::addressToText (device.value_or (address)),
                                                     juce::MemoryBlock (initPacket.data(), initPacket.size()),
                                                     juce::MemoryBlock (firmware.data(), firmware.size()));
        // Listeners belong to one ValueTree object: keep it.
        observed = updater->getState();
        observed.addListener (&pulses);
        postCommandChild (updater->getState(), IDs::START_UPDATE);
    }

    // Runs the simulation in 10 ms steps until the update ended or the time is up.
    void run (int maxMs = 200000)
    {
        for (int elapsed = 0; elapsed < maxMs && !ended(); elapsed += 10)
        {
            executor.runPending();
            clock.advance (10);
        }

        executor.runPending();
    }

    // Lets time pass whatever the updater does.
    void idle (int ms)
    {
        for (int elapsed = 0; elapsed < ms; elapsed += 10)
        {
            executor.runPending();
            clock.advance (10);
        }
    }

    bool ended() const { return finished() || error().isNotEmpty(); }
    bool finished() const { return static_cast<bool> (updater->getState()[IDs::finished]); }
    juce::String error() const { return updater->getState()[IDs::error].toString(); }

    // The re-offer after a failure: the bootloader when it is what advertises, else the application.
    ble::Address reofferAddress() const
    {
        return target->bootloader().isPresent() ? target->bootloader().getAddress() : address;
    }

    std::vector<std::uint8_t> initPacket;
    std::vector<std::uint8_t> firmware;
    ble::Address address = 0;
    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};
    std::unique_ptr<sim::DfuTarget> target;
    std::unique_ptr<BleAdapter> adapter;
    std::unique_ptr<FirmwareUpdater> updater;
    PulseRecorder pulses;
    juce::ValueTree observed;
};
} // namespace firmware_test
