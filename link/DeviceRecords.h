#pragma once

#include "core/ByteReader.h"
#include "core/YuvoRecords.h"

#include <array>
#include <optional>

// The controller's answers about itself: device information (3), battery (2) and gyro bias (106).
namespace Yuvo
{
struct DeviceInformation
{
    static constexpr std::size_t size = 35;

    Version firmware;
    std::array<std::uint8_t, 6> macAddress{}; // in display order
    std::array<std::uint8_t, 17> serialNumber{};

    // "AA:BB:CC:DD:EE:FF"
    juce::String macAddressText() const;

    // The text up to the first zero; "(invalid)" for a serial number that was never set.
    juce::String serialNumberText() const;
};

struct BatteryRecord
{
    static constexpr std::size_t size = 12;

    float level = 0.0f;
};

struct GyroBias
{
    static constexpr std::size_t size = 44;

    std::array<float, 6> bias{}; // two groups of three
};

// Each takes its record from the front of the payload; a payload shorter than the record is
// dropped with a log line.
std::optional<DeviceInformation> readDeviceInformation (ByteReader& in);
std::optional<BatteryRecord> readBatteryRecord (ByteReader& in);
std::optional<GyroBias> readGyroBias (ByteReader& in);
} // namespace Yuvo
