#pragma once

#include "platform/ble/BleTypes.h"

namespace sim
{
// The simulated platform operations a fault can be injected into.
enum class Operation
{
    findAdapters,
    getDefaultAdapter,
    getRadio,
    advertisementWatcherStart,
    pairedWatcherStop,
    deviceFromAddress,
    deviceFromId,
    gattSession,
    gattServices,
    requestAccess,
    getCharacteristics,
    writeClientConfiguration,
    writeValue
};

// What goes wrong with the next call of an operation.
struct Fault
{
    enum class Kind
    {
        // The completion never runs (for a client configuration write: the peer takes the value,
        // the result is lost; for a watcher: it never reaches the state asked for).
        neverCompletes,
        // The operation ends with AsyncStatus::error (for a watcher start: the start is refused).
        asyncError,
        // The operation completes, the peer answers with this communication status.
        communicationError
    };

    Kind kind = Kind::asyncError;
    ble::CommunicationStatus status = ble::CommunicationStatus::unreachable;
    std::optional<std::uint8_t> protocolError;

    static Fault neverCompletes()
    {
        return {Kind::neverCompletes, ble::CommunicationStatus::unreachable, {}};
    }
    static Fault asyncError() { return {Kind::asyncError, ble::CommunicationStatus::unreachable, {}}; }
    static Fault communication (ble::CommunicationStatus status, std::optional<std::uint8_t> code = {})
    {
        return {Kind::communicationError, status, code};
    }
};
} // namespace sim
