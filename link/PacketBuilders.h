#pragma once

#include "core/YuvoRecords.h"
#include "link/BankRequest.h"
#include "link/MessageIds.h"
#include "link/PacketHeader.h"

#include <optional>
#include <vector>

// The packets the application sends, header and payload, ready for the packet bridge's sendPacket.
// A builder whose record does not fit the 512-byte packet buffer logs it and returns nothing.
namespace Yuvo::Packets
{
using Bytes = std::vector<std::uint8_t>;

// Header {1, id, 0} alone. Requests and queries are the same bytes.
Bytes request (std::uint8_t id);
inline Bytes query (std::uint8_t id)
{
    return request (id);
}

// Header {1, id, 1}, then the byte.
Bytes byteMessage (std::uint8_t id, std::uint8_t value);
inline Bytes command5 (std::uint8_t value)
{
    return byteMessage (MessageId::command5, value);
}

std::optional<Bytes> settings (const DeviceSettings& record, std::uint8_t id);
std::optional<Bytes> presetSlots (const PresetSlots& record, std::uint8_t id);
std::optional<Bytes> yuvofrontPreset (const YuvofrontPreset& record, std::uint8_t id);

// Header {1, id, 3 + n}, the bank request, then the n bytes.
std::optional<Bytes> dataPacket (std::uint8_t id, const BankRequest& request,
                                 gsl::span<const std::uint8_t> bytes);

// Message 126: the request, followed by the packed preset when the request uploads one. An upload
// without a preset is not sent.
std::optional<Bytes> bankRequest (const BankRequest& request, const StandalonePreset* preset);
} // namespace Yuvo::Packets
