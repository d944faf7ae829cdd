#pragma once

#include "platform/ble/BleBackend.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// One device's writes, first in first out, with at most one in flight. The head stays queued while
// it is in flight, known by the serial it was started under, so that a late answer to a write that
// was already retired (timed out) cannot retire the next one. Used from one thread at a time.
class BleWriteQueue
{
public:
    struct Write
    {
        ble::WriteOption option = ble::WriteOption::withResponse;
        std::vector<std::uint8_t> bytes;
        juce::Uuid characteristicUuid;
        std::shared_ptr<ble::GattCharacteristic> characteristic;
    };

    void push (Write write);

    // Marks the head in flight under the serial and returns it; nullptr while a write is in flight
    // or when nothing waits.
    const Write* startNext (std::uint64_t serial);

    bool isInFlight (std::uint64_t serial) const;

    // Removes the write in flight under that serial and returns it; nothing when no such write is
    // in flight.
    std::optional<Write> finish (std::uint64_t serial);

    // Removes and returns the writes not started yet, oldest first.
    std::vector<Write> takeWaiting();

    std::size_t size() const { return writes.size(); }

private:
    std::deque<Write> writes;
    std::optional<std::uint64_t> inFlightSerial;
};
