#pragma once

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/YuvoRecords.h"

#include <optional>

// The packed byte form of the controller records: header fields one after another without the
// in-memory gaps, then per non-empty slot its kind byte and body (gaps included).
namespace Yuvo
{
namespace PackedSize
{
    constexpr std::size_t standalonePresetHeader = 40;
    constexpr std::size_t presetSlotsHeader = 22;
    constexpr std::size_t yuvofrontPresetHeader = 15;
    constexpr std::size_t deviceSettingsHead = 26;
    constexpr std::size_t packetBuffer = 512;
} // namespace PackedSize

// Writers: each returns false when the record does not fit into what is left of the writer.
bool packSlots (const Slots& slots, ByteWriter& out);
bool packPreset (const StandalonePreset& preset, ByteWriter& out);
bool packPresetSlots (const PresetSlots& preset, ByteWriter& out);
bool packYuvofrontPreset (const YuvofrontPreset& preset, ByteWriter& out);
bool packButtonCommandTable (const ButtonCommandTable& table, ByteWriter& out);
bool packSettings (const DeviceSettings& settings, ByteWriter& out);

// Readers take the record from the cursor; bytes from a controller are untrusted, so a record
// that ends early or holds what no record can is dropped with a log line (nothing returned).
// The slot list runs to the end of the cursor.
std::optional<Slots> unpackSlots (ByteReader& in);
std::optional<ButtonCommandTable> unpackButtonCommandTable (ByteReader& in);
std::optional<StandalonePreset> decodeStandalonePreset (ByteReader& in);
std::optional<YuvofrontPreset> decodeYuvofrontPreset (ByteReader& in);
std::optional<DeviceSettings> decodeDeviceSettings (ByteReader& in);
} // namespace Yuvo
