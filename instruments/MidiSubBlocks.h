#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

// The parts of a block's MIDI that the built-in synthesisers act on, read straight from the buffer's
// bytes: no message is built (a long SysEx would be allocated), and events whose data bytes are not
// MIDI data are not taken.
namespace midi_sub_blocks
{
struct ChannelEvent
{
    enum class Kind
    {
        noteOn,
        noteOff,
        controller
    };

    Kind kind;
    int channel; // 1 to 16
    int number;  // note or controller number, 0 to 127
    int value;   // velocity or controller value, 0 to 127
};

// Note-ons (a velocity of 0 is a note-off), note-offs and controller changes; nothing for other events.
inline std::optional<ChannelEvent> readChannelEvent (const juce::MidiMessageMetadata& metadata) noexcept
{
    if (metadata.numBytes < 3)
        return std::nullopt;
    const auto* data = metadata.data;
    if ((data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
        return std::nullopt;

    const auto status = data[0] & 0xf0;
    const auto channel = (data[0] & 0x0f) + 1;
    if (status == 0x90)
        return ChannelEvent{data[2] > 0 ? ChannelEvent::Kind::noteOn : ChannelEvent::Kind::noteOff, channel,
                            data[1], data[2] > 0 ? data[2] : 64};
    if (status == 0x80)
        return ChannelEvent{ChannelEvent::Kind::noteOff, channel, data[1], data[2]};
    if (status == 0xb0)
        return ChannelEvent{ChannelEvent::Kind::controller, channel, data[1], data[2]};
    return std::nullopt;
}

// Walks the events of [startSample, startSample + numSamples) as the framework's synthesisers do:
// the audio before each event is rendered first, in sub-blocks of at least 32 samples (only the first
// may be shorter), so that a burst of events does not cut the block into slivers.
template <typename HandleEvent, typename RenderRange>
void render (const juce::MidiBuffer& midi, int startSample, int numSamples, HandleEvent&& handleEvent,
             RenderRange&& renderRange)
{
    constexpr int minimumSubBlock = 32;
    const auto endSample = startSample + numSamples;
    auto rendered = startSample;

    for (auto it = midi.findNextSamplePosition (startSample); it != midi.cend(); ++it)
    {
        const auto metadata = *it;
        if (metadata.samplePosition >= endSample)
            break;

        const auto shortest = rendered == startSample ? 1 : minimumSubBlock;
        if (metadata.samplePosition >= rendered + shortest)
        {
            renderRange (rendered, metadata.samplePosition - rendered);
            rendered = metadata.samplePosition;
        }
        handleEvent (metadata);
    }

    if (rendered < endSample)
        renderRange (rendered, endSample - rendered);
}
} // namespace midi_sub_blocks
