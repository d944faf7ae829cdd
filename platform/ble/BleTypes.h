#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ble
{
// A 48-bit Bluetooth address in the low bits of a 64-bit value.
using Address = std::uint64_t;

// How an asynchronous platform operation ended.
enum class AsyncStatus
{
    started,
    completed,
    canceled,
    error
};

// Outcome of a GATT exchange with the peer.
enum class CommunicationStatus
{
    success,
    unreachable,
    protocolError,
    accessDenied
};

enum class RadioState
{
    unknown,
    on,
    off,
    disabled
};

enum class AdvertisementWatcherStatus
{
    created,
    started,
    stopping,
    stopped,
    aborted
};

enum class DeviceWatcherStatus
{
    created,
    started,
    enumerationCompleted,
    stopping,
    stopped,
    aborted
};

enum class ConnectionStatus
{
    disconnected,
    connected
};

enum class WriteOption
{
    withResponse,
    withoutResponse
};

// Values of the client characteristic configuration descriptor.
enum class ClientConfiguration : std::uint8_t
{
    none = 0,
    notify = 1,
    indicate = 2
};

enum class AccessStatus
{
    allowed,
    denied
};

// Bits of a characteristic's properties, as the GATT specification numbers them.
namespace CharacteristicProperties
{
    constexpr std::uint32_t read = 0x02;
    constexpr std::uint32_t writeWithoutResponse = 0x04;
    constexpr std::uint32_t write = 0x08;
    constexpr std::uint32_t notify = 0x10;
    constexpr std::uint32_t indicate = 0x20;
} // namespace CharacteristicProperties

// One received advertisement (or scan response).
struct Advertisement
{
    Address address = 0;
    std::int16_t rawSignalStrength = 0;
    juce::String localName;
    std::vector<juce::Uuid> serviceUuids;
};

// A device reported by the paired-device watcher.
struct DeviceInformation
{
    juce::String id;
    juce::String name;
    // Absent when the system did not report the property.
    std::optional<bool> isConnected;
};

// Result of a GATT request: a communication status, the protocol error code when the peer
// answered with one, and the values (empty unless the status is success).
template <typename Value>
struct GattResult
{
    CommunicationStatus status = CommunicationStatus::unreachable;
    std::optional<std::uint8_t> protocolError;
    Value value{};
};

struct NoValue
{
};

using GattWriteResult = GattResult<NoValue>;

// Completion of an asynchronous operation. A result that does not exist comes back empty
// (a null pointer, an empty list), never as an exception.
template <typename Value>
using Completion = std::function<void (AsyncStatus, Value)>;
} // namespace ble
