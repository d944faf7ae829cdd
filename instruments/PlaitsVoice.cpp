#include "instruments/PlaitsVoice.h"

namespace
{
size_t indexOf (PlaitsVoice::Control control) noexcept
{
    return static_cast<size_t> (control);
}
} // namespace

PlaitsVoice::PlaitsVoice()
{
    const float initial[] = {0.0f, 0.1f, 0.1f, 1.0f, 0.1f, 0.5f, 0.5f, 0.5f, 0.0f};
    for (size_t i = 0; i < pendingControls.size(); ++i)
        pendingControls[i].store (initial[i]);
}

void PlaitsVoice::setControl (Control control, float value) noexcept
{
    pendingControls[indexOf (control)].store (value, std::memory_order_relaxed);
    if (control == Control::pitchBend)
        pitchBendSet.store (true, std::memory_order_relaxed);
    controlsVersion.fetch_add (1, std::memory_order_release);
}

void PlaitsVoice::applyPendingControls() noexcept
{
    const auto version = controlsVersion.load (std::memory_order_acquire);
    if (version == appliedVersion)
        return;
    appliedVersion = version;

    const auto read = [this] (Control c)
    { return pendingControls[indexOf (c)].load (std::memory_order_relaxed); };
    patch.engine = static_cast<std::int32_t> (juce::jlimit (0.0f, 5.99f, read (Control::engine)));
    attack.setTargetValue (read (Control::attack));
    decay.setTargetValue (read (Control::decay));
    sustain.setTargetValue (read (Control::sustain));
    release.setTargetValue (read (Control::release));
    harmonics.setTargetValue (read (Control::harmonics));
    timbre.setTargetValue (read (Control::timbre));
    morph.setTargetValue (read (Control::morph));
    if (pitchBendSet.load (std::memory_order_relaxed))
    {
        patch.frequencyModulationAmount = 0.2f;
        modulations.frequencyPatched = true;
        modulations.frequency = read (Control::pitchBend);
    }
}

void PlaitsVoice::noteStarted()
{
    applyPendingControls();

    // A synthesiser that was never given a rate keeps the voice at its last (initially 48 kHz) one.
    auto sampleRate = getSampleRate();
    if (sampleRate <= 0.0)
        sampleRate = 48000.0;
    adsr.setSampleRate (sampleRate);
    adsr.noteOn();

    // 50 ms counted in chunks of 16 samples.
    const auto steps = static_cast<int> (std::floor (sampleRate * 0.0625 * 0.05));
    for (auto* smoothed : {&attack, &decay, &sustain, &release, &harmonics, &timbre, &morph})
        smoothed->reset (steps);

    voice.setSampleRate (static_cast<float> (sampleRate));
    voice.resetEngines();
    voice.clearBuffers();
    patch.note = static_cast<float> (getCurrentlyPlayingNote().initialNote);
}

void PlaitsVoice::noteStopped (bool allowTailOff)
{
    adsr.noteOff();
    if (!allowTailOff)
        clearCurrentNote();
}

void PlaitsVoice::notePitchbendChanged()
{
    // MIDI pitch bend is ignored: the "pitch_bend" control bends instead.
    patch.note = static_cast<float> (getCurrentlyPlayingNote().initialNote);
}

void PlaitsVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    juce::ScopedNoDenormals noDenormals;
    applyPendingControls();

    juce::ADSR::Parameters envelope;
    envelope.attack = attack.getNextValue();
    envelope.decay = decay.getNextValue();
    envelope.sustain = sustain.getNextValue();
    envelope.release = release.getNextValue();
    adsr.setParameters (envelope);

    // A mono buffer gets the left channel only.
    auto* left = outputBuffer.getWritePointer (0);
    auto* right = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1) : nullptr;

    auto position = startSample;
    auto remaining = static_cast<size_t> (juce::jmax (0, numSamples));
    while (remaining > 0)
    {
        const auto size = std::min (chunkSize, remaining);
        patch.harmonics = harmonics.getNextValue();
        patch.timbre = timbre.getNextValue();
        patch.morph = morph.getNextValue();
        voice.render (patch, modulations, size);

        const auto* out = voice.out();
        for (size_t i = 0; i < size; ++i)
        {
            const auto level = adsr.isActive() ? adsr.getNextSample() : 0.0f;
            if (!adsr.isActive())
            {
                // The release has ended: the voice is free again and has nothing more to add.
                clearCurrentNote();
                return;
            }
            const auto sample = outputGain * out[i] * level;
            left[position + static_cast<int> (i)] += sample;
            if (right != nullptr)
                right[position + static_cast<int> (i)] += sample;
        }
        position += static_cast<int> (size);
        remaining -= size;
    }
}
