#include "processor/MidiThruQueue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

// MIDI from the input devices into the thru queue: each message is a length byte and that many
// bytes, whatever they hold, as a driver may hand them over; a zero length drains one block. Every
// message taken comes out of the blocks whole, in order, at the block's position.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static MidiThruQueue queue;
    while (queue.getNumQueued() > 0)
    {
        juce::MidiBuffer discarded;
        queue.drainInto (discarded, 0);
    }

    std::deque<std::vector<std::uint8_t>> taken;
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

    std::size_t position = 0;
    while (position < size)
    {
        const auto length = std::min<std::size_t> (data[position], size - position - 1);
        std::vector<std::uint8_t> bytes (data + position + 1, data + position + 1 + length);
        position += 1 + length;

        if (bytes.empty())
        {
            drainOneBlock();
            continue;
        }

        if (queue.push (juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0)))
            taken.push_back (std::move (bytes));
    }

    while (!taken.empty())
    {
        const auto before = taken.size();
        drainOneBlock();
        if (taken.size() == before)
            std::abort();
    }
    return 0;
}
