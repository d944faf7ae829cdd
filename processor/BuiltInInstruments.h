#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The descriptions of the two built-in instruments, "Synthyuvo" first, then "Drumyuvo": generators
// with MIDI input and a stereo output, of the plug-in format "Internal".
juce::PluginDescription getBuiltInInstrumentDescription (const juce::String& name);
void getBuiltInInstrumentTypes (juce::OwnedArray<juce::PluginDescription>& results);
