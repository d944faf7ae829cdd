#include "instruments/plaits/Dsp.h"

#include <atomic>

namespace plaits
{
namespace
{
    // Relaxed atomics cost nothing on the one audio thread and keep two instruments on two
    // threads from racing on the shared state.
    std::atomic<std::uint32_t> randomState{0x21u};
} // namespace

float randomFloat() noexcept
{
    const auto state = randomState.load (std::memory_order_relaxed) * 1664525u + 1013904223u;
    randomState.store (state, std::memory_order_relaxed);
    return static_cast<float> (state) / 4294967296.0f;
}
} // namespace plaits
