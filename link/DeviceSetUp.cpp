#include "link/DeviceSetUp.h"

#include "core/ByteReader.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/PresetCodec.h"
#include "core/TreeHelpers.h"
#include "core/YuvoPacking.h"
#include "link/DeviceRecords.h"

#include <cstdlib>

namespace DeviceSetUp
{
bool isFirmwareOutdated (const juce::String& versionText)
{
    const auto parts = juce::StringArray::fromTokens (versionText.trimCharactersAtStart ("v"), ".", {});
    Yuvo::Version version;

    if (parts.size() == 3)
    {
        // Leading digits only, as the controller's own tools read versions; wrapped to one byte.
        const auto number = [&parts] (int i)
        { return static_cast<std::uint8_t> (std::atoi (parts[i].toRawUTF8())); };
        version = {number (0), number (1), number (2)};
    }

    return version < Yuvo::Version{1, 7, 2};
}

void storeDeviceInfo (juce::ValueTree model, gsl::span<const std::uint8_t> payload)
{
    Yuvo::ByteReader in (payload);
    const auto info = Yuvo::readDeviceInformation (in);

    if (!info.has_value())
        return;

    const auto& v = info->firmware;
    model.setProperty (IDs::mac_address, info->macAddressText(), nullptr);
    model.setProperty (IDs::serial_number, info->serialNumberText(), nullptr);
    model.setProperty (IDs::firmware_version,
                       juce::String (fmt::format ("v{}.{}.{}", v.major, v.minor, v.patch)), nullptr);
}

void applySettings (juce::ValueTree model, gsl::span<const std::uint8_t> payload)
{
    Yuvo::ByteReader in (payload);
    const auto settings = Yuvo::decodeDeviceSettings (in);

    if (!settings.has_value())
    {
        logMessage ("Received settings could not be read; the controller keeps its model as it was");
        return;
    }

    const auto name = settings->name.toString();
    model.setProperty (IDs::orientation, static_cast<int> (settings->orientation), nullptr);
    model.setProperty (IDs::name, name, nullptr);
    populateButtonsFromCommandTable (model, settings->commands, nullptr);
    logMessage ("Received settings:\n  Name: {}\n  Orientation:{}\n  Brightness: {}", name,
                settings->orientation == 1 ? "Right" : "Left", settings->brightness);
}

void applyYuvofrontSlots (juce::ValueTree model, gsl::span<const std::uint8_t> payload)
{
    Yuvo::ByteReader in (payload);
    const auto record = Yuvo::decodeYuvofrontPreset (in);

    if (!record.has_value())
    {
        logMessage ("Received Yuvofront slots could not be read; the controller has no Yuvofront settings");
        return;
    }

    auto yuvofront = valueTreeFromYuvofrontPreset (*record);
    logMessage ("Yuvofront slots:\n{}\n", yuvofront.toXmlString());
    model.appendChild (yuvofront, nullptr);
}

void announce (juce::ValueTree root, juce::ValueTree model, const juce::Identifier& type)
{
    juce::ValueTree node (type);
    node.appendChild (model, nullptr);
    root.appendChild (node, nullptr);
    root.removeChild (node, nullptr);

    if (model.getParent() == node)
        node.removeChild (model, nullptr);
}
} // namespace DeviceSetUp
