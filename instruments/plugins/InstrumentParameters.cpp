#include "instruments/plugins/InstrumentParameters.h"

#include "core/IdentifiersInstruments.h"
#include "instruments/InstrumentEffectChain.h"

namespace
{
// The filter and reverb controls both instruments share, with one set of ranges.
std::vector<InstrumentParameterSpec> filterParameters()
{
    return {
        {IDs::cutoff, "Filter - Cutoff", false, 0.0f, 1.0f, 0.5f},
        {IDs::resonance, "Filter - Resonance", false, 0.0f, 1.0f, 0.5f},
        {IDs::drive, "Filter - Drive", false, 0.0f, 1.0f, 0.5f},
    };
}

std::vector<InstrumentParameterSpec> reverbParameters()
{
    return {
        {IDs::reverb, "Reverb - Send", false, 0.0f, 1.0f, 0.0f},
        {IDs::size, "Reverb - Size", false, 0.0025f, 4.0f, 2.0f},
        {IDs::reverb_decay, "Reverb - Decay", false, 0.1f, 0.9999f, 0.2f},
        {IDs::diffusion, "Reveb - Diffusion", false, 0.0f, 1.0f, 1.0f},
        {IDs::modSpeed, "Reverb - Mod Speed", false, 0.01f, 10.0f, 1.0f},
        {IDs::modDepth, "Reverb - Mod Depth", false, 0.0f, 1.0f, 0.0f},
        {IDs::freeze, "Reverb - Freeze", true, 0.0f, 1.0f, 0.0f},
    };
}

void append (std::vector<InstrumentParameterSpec>& list, const std::vector<InstrumentParameterSpec>& more)
{
    list.insert (list.end(), more.begin(), more.end());
}
} // namespace

const std::vector<InstrumentParameterSpec>& getSynthyuvoParameterSpecs()
{
    static const auto specs = []
    {
        std::vector<InstrumentParameterSpec> list{
            {IDs::arp_mode, "Arp - Mode", false, 0.0f, 3.0f, 0.0f},
            {IDs::arp_range, "Arp - Range", false, 0.0f, 2.0f, 1.0f},
            {IDs::arp_rate, "Arp - Rate", false, 0.0f, 1.0f, 0.1f},
            {IDs::arp_state, "Arp - On/Off", true, 0.0f, 1.0f, 0.0f},
            {IDs::engine, "Sound Engine", false, 0.0f, 5.99f, 0.0f},
            {IDs::harmonics, "Harmonics", false, 0.0f, 1.0f, 0.5f},
            {IDs::timbre, "Timbre", false, 0.0f, 1.0f, 0.5f},
            {IDs::morph, "Morph", false, 0.0f, 1.0f, 0.5f},
            {IDs::pitch_bend, "Pitch Bend", false, -48.0f, 48.0f, 0.0f},
        };
        append (list, filterParameters());
        append (list, reverbParameters());
        // The envelope defaults are the framework's default envelope, as the voices start with.
        const juce::ADSR::Parameters envelope;
        append (list, {
                          {IDs::attack, "Attack", false, 0.01f, 1.0f, envelope.attack},
                          {IDs::decay, "Decay", false, 0.01f, 1.0f, envelope.decay},
                          {IDs::sustain, "Sustain", false, 0.0f, 1.0f, envelope.sustain},
                          {IDs::release, "Release", false, 0.01f, 2.0f, envelope.release},
                      });
        return list;
    }();
    return specs;
}

const std::vector<InstrumentParameterSpec>& getDrumyuvoParameterSpecs()
{
    static const auto specs = []
    {
        std::vector<InstrumentParameterSpec> list{
            {IDs::drum_1, "Drum #1", false, 0.0f, 1.0f, 0.0f},
            {IDs::drum_2, "Drum #2", false, 0.0f, 1.0f, 0.0f},
            {IDs::drum_select_1, "Select Drum #1", false, 0.0f, 2.99f, 0.0f},
            {IDs::drum_select_2, "Select Drum #2", false, 0.0f, 2.99f, 0.0f},
        };
        append (list, filterParameters());
        append (list, reverbParameters());
        return list;
    }();
    return specs;
}

bool applyEffectParameter (InstrumentEffectChain& effects, const juce::Identifier& id, float value)
{
    auto& reverb = effects.getReverb();
    if (id == IDs::cutoff)
        effects.setCutoff (value);
    else if (id == IDs::resonance)
        effects.setResonance (value);
    else if (id == IDs::drive)
        effects.setDrive (value);
    else if (id == IDs::reverb)
        effects.setSend (value);
    else if (id == IDs::size)
        reverb.setSize (value);
    else if (id == IDs::reverb_decay)
        reverb.setDecay (value);
    else if (id == IDs::diffusion)
        reverb.setDiffusion (value);
    else if (id == IDs::modSpeed)
        reverb.setModSpeed (value);
    else if (id == IDs::modDepth)
        reverb.setModDepth (16.0f * value);
    else if (id == IDs::freeze)
        reverb.setFreeze (value);
    else
        return false;

    return true;
}
