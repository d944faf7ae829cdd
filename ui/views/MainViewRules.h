#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The decisions the main view shows, over the state tree and its own size.

// Where the main view's parts go. The sidebar column is as wide as the sidebar, at most the view;
// nothing gets a negative size however small the view.
struct MainViewLayout
{
    juce::Rectangle<int> sidebarButton, sidebar, header, logo, tooltip, mappingList, overlay;
};

MainViewLayout mainViewLayout (juce::Rectangle<int> bounds, int sidebarWidth);

// What an alert says, and the link it offers (none when the text is empty).
struct AlertContent
{
    juce::String title, message, linkText;
    juce::URL url;
};

// The warning for a Bluetooth status as the processor copies it from the adapter: none once the
// adapter is powered on (2).
std::optional<AlertContent> bluetoothAlertContent (int status);

// The warning when the virtual MIDI driver could not be loaded.
AlertContent midiDriverAlertContent();

// The warning when no audio output could be opened: the instruments are made only once sound plays.
AlertContent noAudioOutputAlertContent();

// The overlay the state asks for when the view is built: the consent question until the user has
// answered it, else the Bluetooth devices while they are asked for.
enum class OverlayKind
{
    none,
    consent,
    bluetooth
};

OverlayKind overlayFor (const juce::ValueTree& state);
