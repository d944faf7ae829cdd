#pragma once

#include "sim/SimFraming.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim
{
// The controller's own standalone preset bank: up to 12 records kept as the opaque bytes they
// arrived in. It answers the count query (124) with its count and every bank request (126) with the
// request's three bytes, a fetch followed by the stored record.
class SimStandaloneBank
{
public:
    using Bytes = framing::Bytes;
    using Answer = std::function<void (std::uint8_t id, Bytes payload)>;

    static constexpr std::size_t capacity = 12;
    static constexpr std::uint8_t countId = 124;
    static constexpr std::uint8_t bankId = 126;

    // What goes wrong with the next answers to 124 or 126.
    enum class Fault
    {
        none,
        // No answer.
        lost,
        // The echo names the next preset index.
        wrongEcho,
        // Cut to one byte less than its count byte or echo needs.
        shortAnswer
    };

    // A record laid out by hand: the name, active by default, the channel, program 5, tap settings
    // {0.08, 0.7, 0.05} and one tap slot sending 90 3c 7f.
    static Bytes cannedRecord (const std::string& name, std::uint8_t midiChannel);

    // Keeps the first 12 records.
    void setRecords (std::vector<Bytes> newRecords);
    const std::vector<Bytes>& getRecords() const { return records; }

    // The next `times` answers to the id (124 or 126) carry the fault.
    void failNext (std::uint8_t id, Fault fault, int times = 1)
    {
        faultyId = id;
        nextFault = fault;
        faultsLeft = times;
    }

    // Takes a packet the controller received; false for ids the bank does not answer.
    bool handle (std::uint8_t id, const Bytes& payload, const Answer& answer);

private:
    void apply (std::uint8_t kind, std::uint8_t index, std::uint8_t value, const Bytes& record);
    Fault takeFault (std::uint8_t id);

    std::vector<Bytes> records;
    std::uint8_t faultyId = 0;
    Fault nextFault = Fault::none;
    int faultsLeft = 0;
};
} // namespace sim
