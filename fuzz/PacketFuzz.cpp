#include "link/BankRequest.h"
#include "link/DeviceRecords.h"
#include "link/GesturePayload.h"
#include "link/MessageIds.h"
#include "link/PacketHeader.h"

// A whole packet as it leaves the framing: the header, then the reader its id selects.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto packet = Yuvo::parsePacket (gsl::span<const std::uint8_t> (data, size));

    if (!packet.has_value())
        return 0;

    Yuvo::ByteReader in (packet->payload);

    switch (packet->header.id)
    {
        case Yuvo::MessageId::battery:
            Yuvo::readBatteryRecord (in);
            break;
        case Yuvo::MessageId::deviceInfo:
            if (auto info = Yuvo::readDeviceInformation (in))
            {
                info->macAddressText();
                info->serialNumberText();
            }
            break;
        case Yuvo::MessageId::gyroBias:
            Yuvo::readGyroBias (in);
            break;
        case Yuvo::MessageId::gesture:
            Yuvo::readGesturePayload (packet->payload);
            break;
        case Yuvo::MessageId::standaloneBank:
            Yuvo::BankRequest::read (in);
            break;
        default:
            break;
    }

    return 0;
}
