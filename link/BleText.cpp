#include "link/BleText.h"

namespace BleText
{
juce::String addressToText (ble::Address address)
{
    juce::StringArray bytes;

    for (int i = 0; i < 6; ++i)
        bytes.add (
            juce::String::toHexString (static_cast<int> ((address >> (8 * i)) & 0xff)).paddedLeft ('0', 2));

    return bytes.joinIntoString ("-");
}

ble::Address addressFromText (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);

    if (bytes.getSize() != 6)
        return 0;

    ble::Address address = 0;
    for (int i = 0; i < 6; ++i)
        address |= static_cast<ble::Address> (static_cast<std::uint8_t> (bytes[i])) << (8 * i);

    return address;
}

juce::String uuidText (const juce::Uuid& uuid)
{
    return uuid.toDashedString();
}

juce::String asyncStatusText (ble::AsyncStatus status)
{
    switch (status)
    {
        case ble::AsyncStatus::started:
            return "Started";
        case ble::AsyncStatus::completed:
            return "Completed";
        case ble::AsyncStatus::canceled:
            return "Canceled";
        case ble::AsyncStatus::error:
            return "Error";
    }
    return "Unknown";
}

juce::String communicationStatusText (ble::CommunicationStatus status)
{
    switch (status)
    {
        case ble::CommunicationStatus::success:
            return "Success";
        case ble::CommunicationStatus::unreachable:
            return "Unreachable";
        case ble::CommunicationStatus::protocolError:
            return "ProtocolError";
        case ble::CommunicationStatus::accessDenied:
            return "AccessDenied";
    }
    return "Unknown";
}
} // namespace BleText
