#include "fuzz/FuzzInput.h"
#include "processor/MidiThruQueue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// A block's MIDI keeps a message at the length its status byte implies, and nothing of one that
// starts with a data byte; an input device hands over whole single messages only, so this is what
// any message must come out as.
Bytes keptByABlock (gsl::span<const std::uint8_t> bytes)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (bytes.data(), (int) bytes.size(), 0);
    if (buffer.getNumEvents() == 0)
        return {};
    const auto metadata = *buffer.begin();
    return {metadata.data, metadata.data + metadata.numBytes};
}
} // namespace

// MIDI from the input devices into the thru queue: each message is a length byte and that many
// bytes, whatever they hold; a zero length drains one block. Every message taken comes out of the
// blocks whole, in order, at the block's position.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static MidiThruQueue queue;
    while (queue.getNumQueued() > 0)
    {
        juce::MidiBuffer discarded;
        queue.drainInto (discarded, 0);
    }

    std::deque<Bytes> taken;
    juce::MidiBuffer block;
    block.ensureSize (MidiThruQueue::bytesPerBlock);

    const auto drainOneBlock = [&]
    {
        block.clear();
        queue.drainInto (block, -1);
        for (const auto metadata : block)
        {
            if (taken.empty() || metadata.samplePosition != -1)
                std::abort();
            const auto& expected = taken.front();
            if (metadata.numBytes != (int) expected.size() ||
                !std::equal (expected.begin(), expected.end(), metadata.data))
                std::abort();
            taken.pop_front();
        }
    };

    fuzz::forEachLengthPrefixed (
        data, size,
        [&] (gsl::span<const std::uint8_t> bytes)
        {
            if (bytes.empty())
            {
                drainOneBlock();
                return;
            }

            const auto kept = keptByABlock (bytes);
            if (queue.push (juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0)) && !kept.empty())
                taken.push_back (kept);
        });

    while (queue.getNumQueued() > 0)
        drainOneBlock();
    if (!taken.empty())
        std::abort();
    return 0;
}
