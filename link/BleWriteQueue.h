#pragma once

#include "platform/ble/BleBackend.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One device's writes, first in first out, with at most one in flight. The head stays queued while
// it is in flight, known by the serial it was started under, so that a late answer to a write that
// was already retired (timed out) cannot retire the next one. Writes to one characteristic made up to
// a point may be dropped before they start; one of them that was still on its way to the queue is
// turned away when it comes. Used from one thread at a time.
class BleWriteQueue
{
public:
    struct Write
    {
        ble::WriteOption option = ble::WriteOption::withResponse;
        std::vector<std::uint8_t> bytes;
        juce::Uuid characteristicUuid;
        std::shared_ptr<ble::GattCharacteristic> characteristic;
        // When the write was made: a larger number is a later write.
        std::uint64_t sequence = 0;
    };

    // False when the write was turned away: its characteristic's writes made up to it were dropped.
    bool push (Write write);

    // Marks the head in flight under the serial and returns it; nullptr while a write is in flight
    // or when nothing waits.
    const Write* startNext (std::uint64_t serial);

    bool isInFlight (std::uint64_t serial) const;

    // Removes the write in flight under that serial and returns it; nothing when no such write is
    // in flight.
    std::optional<Write> finish (std::uint64_t serial);

    // Removes and returns the writes not started yet, oldest first.
    std::vector<Write> takeWaiting();

    // Drops the writes to the characteristic made up to `upTo` that have not started.
    void dropUnsent (const juce::Uuid& characteristic, std::uint64_t upTo);

    std::size_t size() const { return writes.size(); }

private:
    std::deque<Write> writes;
    std::optional<std::uint64_t> inFlightSerial;
    std::map<juce::Uuid, std::uint64_t> droppedUpTo;
};
