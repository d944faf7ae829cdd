#pragma once

#include <cstdint>
#include <vector>

// What the standalone-bank loader needs of its controller connection: a packet sent over whatever
// packet link the connection has at that moment. The connection replaces its link when the device's
// PDU size or write flags change, so the loader never keeps a link of its own.
class BankConnection
{
public:
    virtual ~BankConnection() = default;

    // False when the packet was not queued: there is no link yet, or its transmit ring is full.
    virtual bool sendBankPacket (std::vector<std::uint8_t> packet) = 0;
};
