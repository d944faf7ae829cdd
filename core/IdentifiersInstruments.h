#pragma once

#include <juce_core/juce_core.h>

// Parameter identifiers of the built-in instruments; saved plug-in states key their values by them.
// Each constant is named after its own string. Internal linkage gives every source file its own
// copy; identifiers compare by their pooled string, so the copies are equal.
#define KESTROVA_DECLARE_ID(name) static const juce::Identifier name (#name)

namespace IDs
{
// Synthesizer
KESTROVA_DECLARE_ID (pitch_bend);
KESTROVA_DECLARE_ID (cutoff);
KESTROVA_DECLARE_ID (resonance);
KESTROVA_DECLARE_ID (drive);
KESTROVA_DECLARE_ID (reverb);
KESTROVA_DECLARE_ID (arp_mode);
KESTROVA_DECLARE_ID (arp_range);
KESTROVA_DECLARE_ID (arp_rate);
KESTROVA_DECLARE_ID (arp_state);
KESTROVA_DECLARE_ID (engine);
KESTROVA_DECLARE_ID (harmonics);
KESTROVA_DECLARE_ID (timbre);
KESTROVA_DECLARE_ID (morph);
KESTROVA_DECLARE_ID (attack);
KESTROVA_DECLARE_ID (decay);
KESTROVA_DECLARE_ID (sustain);
KESTROVA_DECLARE_ID (release);
KESTROVA_DECLARE_ID (size);
KESTROVA_DECLARE_ID (reverb_decay);
KESTROVA_DECLARE_ID (diffusion);
KESTROVA_DECLARE_ID (modSpeed);
KESTROVA_DECLARE_ID (modDepth);
KESTROVA_DECLARE_ID (freeze);

// Drum sampler
KESTROVA_DECLARE_ID (drum_1);
KESTROVA_DECLARE_ID (drum_2);
KESTROVA_DECLARE_ID (drum_select_1);
KESTROVA_DECLARE_ID (drum_select_2);
} // namespace IDs

#undef KESTROVA_DECLARE_ID
