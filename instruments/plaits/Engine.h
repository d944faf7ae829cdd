#pragma once

#include <cstddef>

namespace plaits
{
enum class TriggerState
{
    low = 0,
    risingEdge = 1,
    unpatched = 2
};

struct EngineParameters
{
    TriggerState trigger = TriggerState::unpatched;
    float note = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float harmonics = 0.0f;
    float accent = 0.0f;
};

// A sound source of the voice: renders 1 to maxChunkSize samples of a main and an auxiliary output.
class Engine
{
public:
    static constexpr size_t maxChunkSize = 16;

    Engine (const float* voiceSampleRate, bool envelopesItself) noexcept
        : sampleRate (voiceSampleRate)
        , alreadyEnveloped (envelopesItself)
    {
    }

    virtual ~Engine() = default;

    virtual void render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                         bool* enveloped) noexcept = 0;

    // Called as a note starts and when the voice switches to the engine. Oscillators keep their
    // phases across notes on purpose, so by default there is nothing to reset.
    virtual void reset() noexcept {}

    bool envelopesItself() const noexcept { return alreadyEnveloped; }

protected:
    float currentSampleRate() const noexcept { return *sampleRate; }

private:
    const float* sampleRate;
    bool alreadyEnveloped;
};
} // namespace plaits
