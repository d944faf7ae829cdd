#include "instruments/PlaitsSynthesizer.h"

PlaitsSynthesizer::PlaitsSynthesizer()
{
    for (auto& voice : plaitsVoices)
    {
        voice = new PlaitsVoice();
        addVoice (voice); // the synthesiser owns its voices
    }
    setVoiceStealingEnabled (true);
    enableLegacyMode (2, juce::Range<int> (1, 17));
}

void PlaitsSynthesizer::setVoiceControl (PlaitsVoice::Control control, float value) noexcept
{
    // The voices never change after construction, so no lock is needed to reach them.
    for (auto* voice : plaitsVoices)
        voice->setControl (control, value);
}
