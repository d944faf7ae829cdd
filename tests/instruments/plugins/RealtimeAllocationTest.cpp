#include "tests/instruments/plugins/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts the allocations made on the thread that asks for it; the rest of the program is unaffected.
namespace
{
thread_local bool counting = false;
std::atomic<int> allocations{0};

void* allocate (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1);
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        allocations.fetch_add (1);
    const auto a = static_cast<std::size_t> (alignment);
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

using namespace instrument_test;

namespace
{
constexpr int blockSize = 128;

int allocationsWhileProcessing (juce::AudioProcessor& processor, juce::MidiBuffer& midi, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    allocations.store (0);
    counting = true;
    for (int i = 0; i < blocks; ++i)
        processor.processBlock (buffer, midi);
    counting = false;
    return allocations.load();
}
} // namespace

TEST (RealtimeAllocation, NeitherInstrumentAllocatesWhileProcessing)
{
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    synth.prepareToPlay (48000.0, blockSize);
    setNotifying (synth.parameters, "reverb", 0.5f);
    setNotifying (synth.parameters, "arp_state", 1.0f);
    auto chord = notesOn ({60, 64, 67});
    render (synth, 4096, blockSize, chord);
    juce::MidiBuffer none;
    setPlain (synth.parameters, "cutoff", 0.3f);
    setPlain (synth.parameters, "harmonics", 0.9f);
    EXPECT_EQ (allocationsWhileProcessing (synth, none, 200), 0);

    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    drums.prepareToPlay (48000.0, blockSize);
    setNotifying (drums.parameters, "reverb", 0.5f);
    render (drums, 1024, blockSize);
    for (int i = 0; i < 20; ++i)
        setPlain (drums.parameters, "drum_1", 1.0f);
    auto keys = notesOn ({36});
    EXPECT_EQ (allocationsWhileProcessing (drums, keys, 1), 0);
    EXPECT_EQ (allocationsWhileProcessing (drums, none, 100), 0);
}
