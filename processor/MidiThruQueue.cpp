#include "processor/MidiThruQueue.h"

bool MidiThruQueue::push (const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();
    if (size <= 0 || size > maximumMessageSize)
    {
        ++dropped;
        return false;
    }

    const juce::SpinLock::ScopedLockType lock (producerLock);
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        ++dropped;
        return false;
    }

    auto& slot = slots[(std::size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::copy_n (message.getRawData(), size, slot.bytes.begin());
    slot.size = size;
    return true;
}

void MidiThruQueue::drainInto (juce::MidiBuffer& buffer, int samplePosition)
{
    const auto scope = fifo.read (juce::jmin (fifo.getNumReady(), maximumPerBlock));
    scope.forEach (
        [&] (int index)
        {
            const auto& slot = slots[(std::size_t) index];
            buffer.addEvent (slot.bytes.data(), slot.size, samplePosition);
        });
}
