#pragma once

#include "core/YuvoRecords.h"

#include <juce_data_structures/juce_data_structures.h>

// The text forms that mappings keep in the tree: "aux_midi" ("b0 0f 00") and "button_event" ("1|6").

// The mapping's "aux_midi" read as hexadecimal bytes, ignoring anything that is not a hexadecimal
// digit; exactly six digits give status, data1 and data2, any other count all zero.
Yuvo::AuxMidi decodeAuxMidi (const juce::ValueTree& mapping);
Yuvo::AuxMidi decodeAuxMidi (const juce::String& text);
juce::String auxMidiToString (const Yuvo::AuxMidi& aux);

// "button|event" in decimal; any other shape gives button 0, event 0.
Yuvo::ButtonEvent decodeButtonEvent (const juce::String& text);
juce::String buttonEventToString (const Yuvo::ButtonEvent& event);
