#pragma once

#include <juce_core/juce_core.h>

// A warning told once, at start, beside the other start-up warnings: something of the user's could not
// be read and the program started without it.
struct StartUpNotice
{
    juce::String title;
    juce::String message;
};

// Tells of a file of the user's that could not be read and was set aside, in words: what it was
// ("The settings file /path"), what starts afresh for want of it, and the full path of the copy kept
// (none when it could not be kept).
StartUpNotice describeSetAside (const juce::String& what, const juce::String& startsAfresh,
                                const juce::File& keptIn);

// Tells of a settings path that the program leaves alone (findUnusableSettingsFile): what it is, why,
// and what starts afresh for the run.
StartUpNotice describeLeftAlone (const juce::String& what, const juce::String& reason,
                                 const juce::String& startsAfresh);
