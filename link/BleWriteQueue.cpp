#include "link/BleWriteQueue.h"

void BleWriteQueue::push (Write write)
{
    writes.push_back (std::move (write));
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
