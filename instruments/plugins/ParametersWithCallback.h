#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameters that tell their instrument of every set, whichever road it takes: the notifying setter,
// the plain setValue of a gesture mapping (which notifies nobody) or a state restore. The owner gets
// the value in range units (a boolean as 0 or 1) through handleParameterSet, on the setting thread.
template <typename Owner>
class FloatParameterWithCallback : public juce::AudioParameterFloat
{
public:
    FloatParameterWithCallback (const juce::String& id, const juce::String& name, float minimum,
                                float maximum, float defaultValue, Owner& ownerToNotify)
        : juce::AudioParameterFloat (id, name, minimum, maximum, defaultValue)
        , owner (ownerToNotify)
    {
    }

protected:
    void valueChanged (float newValue) override { owner.handleParameterSet (paramID, newValue); }

private:
    Owner& owner;
};

template <typename Owner>
class BoolParameterWithCallback : public juce::AudioParameterBool
{
public:
    BoolParameterWithCallback (const juce::String& id, const juce::String& name, bool defaultValue,
                               Owner& ownerToNotify)
        : juce::AudioParameterBool (id, name, defaultValue)
        , owner (ownerToNotify)
    {
    }

protected:
    void valueChanged (bool newValue) override { owner.handleParameterSet (paramID, newValue ? 1.0f : 0.0f); }

private:
    Owner& owner;
};
