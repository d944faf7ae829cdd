#include "tests/instruments/plugins/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

// Counts the allocations made on the thread that asks for it, malloc and operator new alike (the
// framework's containers allocate with malloc).
namespace
{
thread_local bool counting = false;
std::atomic<int> allocations{0};

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1);
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own hooks; its header is not installed with every compiler.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, std::size_t)
{
    noteAllocation();
}
void onRelease (const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace
#else
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
}
#endif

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
    // A host's MIDI buffer has room for a block's events.
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    synth.prepareToPlay (48000.0, blockSize);
    setNotifying (synth.parameters, "reverb", 0.5f);
    setNotifying (synth.parameters, "arp_rate", 1.0f);
    setNotifying (synth.parameters, "arp_state", 1.0f);
    render (synth, 48000, blockSize, notesOn ({60, 64, 67}));
    setPlain (synth.parameters, "cutoff", 0.3f);
    setPlain (synth.parameters, "harmonics", 0.9f);
    EXPECT_EQ (allocationsWhileProcessing (synth, midi, 400), 0);

    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    drums.prepareToPlay (48000.0, blockSize);
    setNotifying (drums.parameters, "reverb", 0.5f);
    render (drums, 1024, blockSize);
    for (int i = 0; i < 20; ++i)
        setPlain (drums.parameters, "drum_1", 1.0f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 0);
    EXPECT_EQ (allocationsWhileProcessing (drums, midi, 1), 0);
    EXPECT_EQ (allocationsWhileProcessing (drums, midi, 100), 0);
}
