#include "instruments/plaits/Voice.h"

#include "instruments/plaits/AdditiveEngine.h"
#include "instruments/plaits/Dsp.h"
#include "instruments/plaits/FMEngine.h"
#include "instruments/plaits/GrainEngine.h"
#include "instruments/plaits/ModalEngine.h"
#include "instruments/plaits/VirtualAnalogEngine.h"
#include "instruments/plaits/WaveshapingEngine.h"

namespace plaits
{
namespace
{
    // Knob travel near zero does nothing, and the response grows towards the ends.
    float scaledAmount (float amount) noexcept
    {
        return amount * std::max (std::abs (amount) - 0.05f, 0.05f) * 1.05f;
    }
} // namespace

Voice::Voice()
    : engines{std::make_unique<VirtualAnalogEngine> (&sampleRate),
              std::make_unique<WaveshapingEngine> (&sampleRate),
              std::make_unique<FMEngine> (&sampleRate),
              std::make_unique<GrainEngine> (&sampleRate),
              std::make_unique<AdditiveEngine> (&sampleRate),
              std::make_unique<ModalEngine> (&sampleRate)}
{
}

Voice::~Voice() = default;

void Voice::resetEngines() noexcept
{
    for (auto& engine : engines)
        engine->reset();
}

void Voice::clearBuffers() noexcept
{
    outBuffer.fill (0.0f);
    auxBuffer.fill (0.0f);
}

void Voice::render (const Patch& patch, const Modulations& modulations, size_t size) noexcept
{
    size = std::min (size, Engine::maxChunkSize);

    // The trigger is read four renders late, giving the other controls time to settle first.
    triggerDelay[triggerWriteIndex] = modulations.trigger;
    triggerWriteIndex = (triggerWriteIndex + triggerDelay.size() - 1) % triggerDelay.size();
    const auto trigger = triggerDelay[(triggerWriteIndex + 5) % triggerDelay.size()];

    auto risingEdge = false;
    if (!triggerState && trigger > 0.3f)
    {
        triggerState = true;
        risingEdge = true;
        decayEnvelope = 1.0f;
        engineCv = modulations.engine;
    }
    else if (trigger < 0.1f)
    {
        triggerState = false;
    }
    if (!modulations.triggerPatched)
        engineCv = modulations.engine;

    auto x = static_cast<float> (patch.engine) + static_cast<float> (numEngines - 1) * engineCv;
    x += x > static_cast<float> (engineQuantiserResult) ? -0.25f : 0.25f;
    const auto quantised =
        std::clamp (static_cast<int> (std::clamp (x + 0.5f, -1.0f, 64.0f)), 0, numEngines - 1);
    engineQuantiserResult = quantised;

    if (quantised != previousEngine)
    {
        engines[static_cast<size_t> (quantised)]->reset();
        previousEngine = quantised;
    }
    auto& engine = *engines[static_cast<size_t> (quantised)];

    EngineParameters parameters;
    parameters.trigger = !modulations.triggerPatched ? TriggerState::unpatched
                         : risingEdge                ? TriggerState::risingEdge
                                                     : TriggerState::low;

    const auto averagedNote = 0.5f * (modulations.note + previousNoteModulation);
    previousNoteModulation = modulations.note;

    const auto s = 200.0f * static_cast<float> (size) / sampleRate * semitonesToRatio (-96.0f * patch.decay);
    decayEnvelope *= 1.0f - 2.0f * s;

    parameters.accent =
        modulations.levelPatched
            ? std::max (0.0f, 1.3f * modulations.level / (0.3f + std::abs (modulations.level)))
            : 0.8f;
    parameters.harmonics = std::clamp (patch.harmonics + modulations.harmonics, 0.0f, 1.0f);

    const auto noteModulation = modulations.frequencyPatched ? modulations.frequency
                                : modulations.triggerPatched ? 48.0f * decayEnvelope * decayEnvelope
                                                             : 1.0f;
    parameters.note = std::clamp (patch.note + averagedNote +
                                      scaledAmount (patch.frequencyModulationAmount) * noteModulation,
                                  -119.0f, 120.0f);

    const auto timbreModulation = modulations.timbrePatched    ? modulations.timbre
                                  : modulations.triggerPatched ? decayEnvelope
                                                               : 0.0f;
    parameters.timbre = std::clamp (
        patch.timbre + scaledAmount (patch.timbreModulationAmount) * timbreModulation, 0.0f, 1.0f);

    const auto morphModulation = modulations.morphPatched     ? modulations.morph
                                 : modulations.triggerPatched ? decayEnvelope
                                                              : 0.0f;
    parameters.morph =
        std::clamp (patch.morph + scaledAmount (patch.morphModulationAmount) * morphModulation, 0.0f, 1.0f);

    auto enveloped = engine.envelopesItself();
    engine.render (parameters, outBuffer.data(), auxBuffer.data(), size, &enveloped);
}
} // namespace plaits
