#include "processor/BlockMidiStorage.h"

void BlockMidiStorage::prepare (int bytesOfThruPerBlock)
{
    // Each event takes its sample position and size ahead of its bytes.
    constexpr int allNotesOff = 16 * (6 + 3);
    spare = juce::MidiBuffer();
    spare.ensureSize ((size_t) (bytesOfHostMidi + allNotesOff + bytesOfThruPerBlock));
    spareIsPrepared = true;
}

void BlockMidiStorage::lendTo (juce::MidiBuffer& hostBuffer) noexcept
{
    auto& hostData = hostBuffer.data;
    const auto hasLent = lent != nullptr && hostData.begin() == lent;
    if (hasLent || !spareIsPrepared || hostData.size() > bytesOfHostMidi)
        return;

    spare.data.addArray (hostData.begin(), hostData.size());
    hostBuffer.swapWith (spare);
    lent = hostData.begin();
    spareIsPrepared = false;
}
