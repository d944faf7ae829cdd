#include "app/AboutWindow.h"

#include "core/ApplicationInfo.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "lookandfeel/KestrovaLookAndFeel.h"

#include <BinaryData.h>

namespace
{
void showRow (juce::Component& owner, AboutWindow::Row& row, const juce::String& caption,
              const juce::String& value)
{
    row.caption.setText (caption, juce::dontSendNotification);
    row.value.setText (value, juce::dontSendNotification);
    for (auto* label : {&row.caption, &row.value})
    {
        label->setJustificationType (juce::Justification::centredLeft);
        owner.addAndMakeVisible (*label);
    }
}

void layOutRow (AboutWindow::Row& row, juce::Rectangle<int> area)
{
    row.caption.setBounds (area.removeFromLeft (area.getWidth() / 2));
    row.value.setBounds (area);
}

std::unique_ptr<juce::Drawable> createEmblem()
{
    const auto svg = juce::XmlDocument::parse (
        juce::String::fromUTF8 (BinaryData::BrivoEmblem_svg, BinaryData::BrivoEmblem_svgSize));
    return svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
}
} // namespace

AboutWindow::AboutWindow (const juce::ValueTree& state)
    : emblem (createEmblem())
{
    title.setText (ApplicationInfo::name, juce::dontSendNotification);
    title.setFont (juce::Font (25.0f));
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    showRow (*this, versionRow, "Version: ", ApplicationInfo::version);
    showRow (*this, companyRow, "Company: ", ApplicationInfo::company);

    // The driver row exists but stays hidden unless a driver was found.
    const auto hasDriver = state.hasProperty (IDs::virtual_midi_driver_version);
    driverRow.caption.setText ("Virtual MIDI driver version: ", juce::dontSendNotification);
    driverRow.value.setText (state[IDs::virtual_midi_driver_version].toString(), juce::dontSendNotification);
    if (hasDriver)
        showRow (*this, driverRow, driverRow.caption.getText(), driverRow.value.getText());

    for (const auto& device : state.getChildWithName (IDs::DEVICES))
        if (device.hasType (IDs::YUVO))
            addAndMakeVisible (yuvoDisplays.add (std::make_unique<YuvoDisplay> (device)));

    setSize (300, (hasDriver ? 185 : 165) + 65 * yuvoDisplays.size());
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    if (emblem != nullptr)
        emblem->drawWithin (g, emblemArea.toFloat(), 0, 1.0f);
}

void AboutWindow::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (20);

    emblemArea = area.removeFromTop (50);
    const auto excess = (emblemArea.getWidth() - emblemArea.getHeight()) / 2;
    if (excess > 0)
        emblemArea.reduce (excess, 0);
    else
        emblemArea.reduce (0, -excess);

    title.setBounds (area.removeFromTop (30));
    area.removeFromTop (20);

    for (auto* row : {&versionRow, &companyRow, &driverRow})
        if (row->caption.isVisible())
            layOutRow (*row, area.removeFromTop (20));

    for (auto* display : yuvoDisplays)
    {
        area.removeFromTop (5);
        display->setBounds (area.removeFromTop (60));
    }
}

AboutWindow::YuvoDisplay::YuvoDisplay (const juce::ValueTree& yuvo)
{
    showRow (*this, nameRow, yuvo[IDs::name].toString(), {});
    if (auto* kestrova = dynamic_cast<KestrovaLookAndFeel*> (&getLookAndFeel()))
        nameRow.caption.setFont (kestrova->boldFont);

    showRow (*this, firmwareRow, "Firmware version: ", yuvo[IDs::firmware_version].toString());
    showRow (*this, serialRow, "Serial number: ", yuvo[IDs::serial_number].toString());
}

AboutWindow::YuvoDisplay::~YuvoDisplay() = default;

void AboutWindow::YuvoDisplay::resized()
{
    auto area = getLocalBounds();
    const auto rowHeight = getHeight() / 3;
    for (auto* row : {&nameRow, &firmwareRow, &serialRow})
        layOutRow (*row, area.removeFromTop (rowHeight));
}
