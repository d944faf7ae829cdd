#include "link/DeviceRecords.h"

#include "core/Log.h"
#include "core/Utf8Check.h"

#include <algorithm>

namespace Yuvo
{
namespace
{
    bool hasRoom (const ByteReader& in, std::size_t size, const char* record)
    {
        if (in.remaining() >= size)
            return true;

        logMessage ("Dropped {} record: {} bytes, expected {}", record, in.remaining(), size);
        return false;
    }
} // namespace

juce::String DeviceInformation::macAddressText() const
{
    const auto& m = macAddress;
    return fmt::format ("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", m[0], m[1], m[2], m[3], m[4], m[5]);
}

juce::String DeviceInformation::serialNumberText() const
{
    // The second byte 0xFF marks a serial number that was never written.
    if (serialNumber[1] == 0xFF)
        return "(invalid)";

    const auto end = std::find (serialNumber.begin(), serialNumber.end(), std::uint8_t{0});
    const auto length = static_cast<int> (std::distance (serialNumber.begin(), end));
    const auto* text = reinterpret_cast<const char*> (serialNumber.data());

    if (!isWellFormedUtf8 (text, static_cast<std::size_t> (length)))
        return "(invalid)";

    return juce::String::fromUTF8 (text, length);
}

std::optional<DeviceInformation> readDeviceInformation (ByteReader& in)
{
    if (!hasRoom (in, DeviceInformation::size, "device information"))
        return std::nullopt;

    DeviceInformation info;
    info.firmware.major = in.u8();
    info.firmware.minor = in.u8();
    info.firmware.patch = in.u8();
    in.skip (9);
    info.macAddress = in.array<6>();
    info.serialNumber = in.array<17>();
    return info;
}

std::optional<BatteryRecord> readBatteryRecord (ByteReader& in)
{
    if (!hasRoom (in, BatteryRecord::size, "battery"))
        return std::nullopt;

    BatteryRecord battery;
    in.skip (4);
    battery.level = in.f32();
    in.skip (4);
    return battery;
}

std::optional<GyroBias> readGyroBias (ByteReader& in)
{
    if (!hasRoom (in, GyroBias::size, "gyro bias"))
        return std::nullopt;

    GyroBias gyro;
    for (auto& value : gyro.bias)
        value = in.f32();

    in.skip (GyroBias::size - 24);
    return gyro;
}
} // namespace Yuvo
