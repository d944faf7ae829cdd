#include "link/BleWriteQueue.h"

#include <algorithm>

bool BleWriteQueue::push (Write write)
{
    const auto dropped = droppedUpTo.find (write.characteristicUuid);

    if (dropped != droppedUpTo.end() && write.sequence <= dropped->second)
        return false;

    writes.push_back (std::move (write));
    return true;
}

const BleWriteQueue::Write* BleWriteQueue::startNext (std::uint64_t serial)
{
    if (writes.empty() || inFlightSerial.has_value())
        return nullptr;

    inFlightSerial = serial;
    return &writes.front();
}

bool BleWriteQueue::isInFlight (std::uint64_t serial) const
{
    return inFlightSerial == serial;
}

std::optional<BleWriteQueue::Write> BleWriteQueue::finish (std::uint64_t serial)
{
    if (!isInFlight (serial))
        return {};

    auto finished = std::move (writes.front());
    writes.pop_front();
    inFlightSerial.reset();
    return finished;
}

std::vector<BleWriteQueue::Write> BleWriteQueue::takeWaiting()
{
    const auto first = writes.begin() + (inFlightSerial.has_value() ? 1 : 0);
    std::vector<Write> waiting (std::make_move_iterator (first), std::make_move_iterator (writes.end()));
    writes.erase (first, writes.end());
    return waiting;
}

void BleWriteQueue::dropUnsent (const juce::Uuid& characteristic, std::uint64_t upTo)
{
    auto& mark = droppedUpTo[characteristic];
    mark = std::max (mark, upTo);

    const auto first = writes.begin() + (inFlightSerial.has_value() ? 1 : 0);
    writes.erase (std::remove_if (first, writes.end(),
                                  [&] (const Write& write) {
                                      return write.characteristicUuid == characteristic &&
                                             write.sequence <= upTo;
                                  }),
                  writes.end());
}
