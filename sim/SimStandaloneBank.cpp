#include "sim/SimStandaloneBank.h"

#include <algorithm>

namespace sim
{
SimStandaloneBank::Bytes SimStandaloneBank::cannedRecord (const std::string& name, std::uint8_t midiChannel)
{
    Bytes record (17, 0);
    std::copy_n (name.begin(), std::min<std::size_t> (name.size(), 16), record.begin());

    // Two reserved bytes, not accumulative, active by default, the channel.
    record.insert (record.end(), {0, 0, 0, 1, midiChannel});
    // Bank MSB and LSB unset, program 5: each a value and a "set" byte.
    record.insert (record.end(), {0, 0, 0, 0, 5, 1});

    // Tap settings 0.08, 0.7, 0.05 as little-endian floats.
    record.insert (record.end(), {0x0a, 0xd7, 0xa3, 0x3d, 0x33, 0x33, 0x33, 0x3f, 0xcd, 0xcc, 0x4c, 0x3d});

    // A tap slot: kind 3, output 9, no velocity output, a filler, then 90 3c 7f, a filler and 4 reserved.
    record.insert (record.end(), {3, 9, 0, 0, 0, 0x90, 0x3c, 0x7f, 0, 0, 0, 0, 0});
    return record;
}

void SimStandaloneBank::setRecords (std::vector<Bytes> newRecords)
{
    records = std::move (newRecords);

    if (records.size() > capacity)
        records.resize (capacity);
}

SimStandaloneBank::Fault SimStandaloneBank::takeFault (std::uint8_t id)
{
    if (faultsLeft == 0 || id != faultyId)
        return Fault::none;

    --faultsLeft;
    return nextFault;
}

bool SimStandaloneBank::handle (std::uint8_t id, const Bytes& payload, const Answer& answer)
{
    if (id == countId)
    {
        const auto fault = takeFault (id);

        if (fault == Fault::lost)
            return true;

        answer (id,
                fault == Fault::shortAnswer ? Bytes{} : Bytes{static_cast<std::uint8_t> (records.size())});
        return true;
    }

    if (id != bankId)
        return false;

    // The controller ignores a request too short to name itself.
    if (payload.size() < 3)
        return true;

    const auto kind = payload[0];
    const auto index = payload[1];
    const auto value = payload[2];
    apply (kind, index, value, Bytes (payload.begin() + 3, payload.end()));

    Bytes reply{kind, index, value};

    if (kind == 5 && index < records.size())
        reply.insert (reply.end(), records[index].begin(), records[index].end());

    switch (takeFault (id))
    {
        case Fault::lost:
            return true;
        case Fault::wrongEcho:
            reply[1] = static_cast<std::uint8_t> (index + 1);
            break;
        case Fault::shortAnswer:
            reply.resize (2);
            break;
        case Fault::none:
            break;
    }

    answer (id, std::move (reply));
    return true;
}

void SimStandaloneBank::apply (std::uint8_t kind, std::uint8_t index, std::uint8_t value, const Bytes& record)
{
    switch (kind)
    {
        case 0:
        case 1:
            if (index < records.size())
                records[index] = record;
            else if (index == records.size() && records.size() < capacity)
                records.push_back (record);
            break;
        case 2:
            if (index < records.size())
                records.erase (records.begin() + index);
            break;
        case 3:
            records.clear();
            break;
        case 4:
            if (index < records.size() && value < records.size())
            {
                auto moved = std::move (records[index]);
                records.erase (records.begin() + index);
                records.insert (records.begin() + value, std::move (moved));
            }
            break;
        default:
            break;
    }
}
} // namespace sim
