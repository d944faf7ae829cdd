#pragma once

#include "instruments/plaits/Engine.h"

#include <array>
#include <cstdint>
#include <memory>

namespace plaits
{
struct Patch
{
    float note = 0.0f;
    float harmonics = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float frequencyModulationAmount = 0.0f;
    float timbreModulationAmount = 0.0f;
    float morphModulationAmount = 0.0f;
    std::int32_t engine = 0;
    float decay = 0.0f;
};

struct Modulations
{
    float engine = 0.0f;
    float note = 0.0f;
    float frequency = 0.0f;
    float harmonics = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float trigger = 0.0f;
    float level = 0.0f;
    bool frequencyPatched = false;
    bool timbrePatched = false;
    bool morphPatched = false;
    bool triggerPatched = false;
    bool levelPatched = false;
};

// Six engines behind one patch: picks the engine, applies the modulations, renders a chunk.
class Voice
{
public:
    static constexpr int numEngines = 6;

    Voice();
    ~Voice();

    void render (const Patch& patch, const Modulations& modulations, size_t size) noexcept;

    void setSampleRate (float newSampleRate) noexcept { sampleRate = newSampleRate; }
    void resetEngines() noexcept;
    void clearBuffers() noexcept;

    const float* out() const noexcept { return outBuffer.data(); }
    const float* aux() const noexcept { return auxBuffer.data(); }
    int activeEngine() const noexcept { return previousEngine; }

private:
    // One chunk: a voice renders in chunks, and a thousand instruments hold eight voices each.
    std::array<float, Engine::maxChunkSize> outBuffer{};
    std::array<float, Engine::maxChunkSize> auxBuffer{};
    std::array<std::unique_ptr<Engine>, numEngines> engines;
    float sampleRate = 48000.0f;
    int engineQuantiserResult = 0;
    int previousEngine = -1;
    float engineCv = 0.0f;
    float previousNoteModulation = 0.0f;
    bool triggerState = false;
    float decayEnvelope = 0.0f;
    std::array<float, 8> triggerDelay{};
    size_t triggerWriteIndex = 0;
};
} // namespace plaits
