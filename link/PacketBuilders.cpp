#include "link/PacketBuilders.h"

#include "core/Log.h"
#include "core/YuvoPacking.h"
#include "link/MessageIds.h"

#include <array>

namespace Yuvo::Packets
{
namespace
{
    Bytes withHeader (std::uint8_t id, gsl::span<const std::uint8_t> payload)
    {
        Bytes packet (PacketHeader::size + payload.size());
        ByteWriter out (packet);
        PacketHeader{PacketHeader::sentKind, id, static_cast<std::uint16_t> (payload.size())}.write (out);
        out.put (payload);
        return packet;
    }

    template <typename Record, typename Packer>
    std::optional<Bytes> packed (const Record& record, std::uint8_t id, Packer packer, const char* name)
    {
        std::array<std::uint8_t, PackedSize::packetBuffer> buffer{};
        ByteWriter out (buffer);

        if (!packer (record, out))
        {
            logMessage ("Could not send the {} record (id {}): larger than {} bytes", name, id,
                        buffer.size());
            return std::nullopt;
        }

        return withHeader (id, gsl::span<const std::uint8_t> (buffer).first (out.written()));
    }
} // namespace

Bytes request (std::uint8_t id)
{
    return withHeader (id, {});
}

Bytes byteMessage (std::uint8_t id, std::uint8_t value)
{
    const std::uint8_t payload[] = {value};
    return withHeader (id, payload);
}

std::optional<Bytes> settings (const DeviceSettings& record, std::uint8_t id)
{
    return packed (record, id, packSettings, "settings");
}

std::optional<Bytes> presetSlots (const PresetSlots& record, std::uint8_t id)
{
    return packed (record, id, packPresetSlots, "preset slots");
}

std::optional<Bytes> yuvofrontPreset (const YuvofrontPreset& record, std::uint8_t id)
{
    return packed (record, id, packYuvofrontPreset, "Yuvofront");
}

std::optional<Bytes> dataPacket (std::uint8_t id, const BankRequest& request,
                                 gsl::span<const std::uint8_t> bytes)
{
    std::array<std::uint8_t, BankRequest::size + PackedSize::packetBuffer> payload{};
    ByteWriter out (payload);
    request.write (out);
    out.put (bytes);

    if (!out.ok())
    {
        logMessage ("Could not send bank request {} {} {}: {} bytes do not fit", request.kind, request.index,
                    request.value, bytes.size());
        return std::nullopt;
    }

    return withHeader (id, gsl::span<const std::uint8_t> (payload).first (out.written()));
}

std::optional<Bytes> bankRequest (const BankRequest& request, const StandalonePreset* preset)
{
    std::array<std::uint8_t, PackedSize::packetBuffer> buffer{};
    ByteWriter out (buffer);

    if (request.carriesPreset())
    {
        // An upload without its record would leave the controller a preset slot with nothing in it.
        if (preset == nullptr)
        {
            logMessage ("Could not send standalone preset {}: the upload has no preset", request.index);
            return std::nullopt;
        }

        if (!packPreset (*preset, out))
        {
            logMessage ("Could not send standalone preset {}: larger than {} bytes", request.index,
                        buffer.size());
            return std::nullopt;
        }
    }

    return dataPacket (MessageId::standaloneBank, request,
                       gsl::span<const std::uint8_t> (buffer).first (out.written()));
}
} // namespace Yuvo::Packets
