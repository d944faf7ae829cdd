#include "ui/views/MainViewRules.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"

MainViewLayout mainViewLayout (juce::Rectangle<int> bounds, int sidebarWidth)
{
    MainViewLayout layout;
    layout.overlay = bounds;

    auto column = bounds.removeFromLeft (juce::jlimit (0, bounds.getWidth(), sidebarWidth));
    auto topRow = column.removeFromTop (30);
    layout.sidebarButton = topRow.removeFromRight (45).reduced (6);
    layout.sidebar = column;

    layout.header = bounds.removeFromTop (65);

    auto strip = bounds.removeFromBottom (30);
    const auto logoArea = strip.removeFromRight (juce::jmin (117, strip.getWidth()));
    auto logo = logoArea.withTrimmedRight (12);
    logo = logo.removeFromRight (juce::jmin (105, logo.getWidth()));
    const auto inset = (logoArea.getHeight() - 25) / 2;
    layout.logo = logo.reduced (0, juce::jmax (0, inset)).expanded (6);

    layout.tooltip = strip.withTrimmedLeft (juce::jmin (8, strip.getWidth()));
    layout.mappingList = bounds.reduced (8);
    return layout;
}

std::optional<AlertContent> bluetoothAlertContent (int status)
{
    if (status == 2)
        return std::nullopt;

    if (status == 1)
        return AlertContent{"Bluetooth Not Enabled",
                            "Bluetooth seems to be turned off. Please turn Bluetooth on to connect Yuvo.",
                            {},
                            {}};

    return AlertContent{"Bluetooth Not Enabled",
                        "No Bluetooth LE adapter found. Please make sure you have a compatible Bluetooth "
                        "adapter installed and "
                        "enabled.",
                        "Click here to view our FAQ & Troubleshooting guide",
                        juce::URL ("https://www.brivo-zuvuveriziz.com/kestrova/troubleshooting")};
}

AlertContent midiDriverAlertContent()
{
    return {
        "MIDI Driver Error",
        "The virtual MIDI driver could not be loaded. MIDI input from Yuvo will be disabled. To solve the "
        "issue, please make sure the ALSA sequencer is available and restart the application.",
        {},
        {}};
}

AlertContent noAudioOutputAlertContent()
{
    return {"No Audio Output",
            "No audio output could be opened, so the presets' instruments are not loaded: they cannot play, "
            "and their parameters cannot be mapped. Choose an audio output in Menu > Audio/MIDI Settings...",
            {},
            {}};
}

OverlayKind overlayFor (const juce::ValueTree& state)
{
    if (!state.hasProperty (IDs::analytics_enabled))
        return OverlayKind::consent;
    if (model::Root (state).bluetoothOverlayVisible())
        return OverlayKind::bluetooth;
    return OverlayKind::none;
}
