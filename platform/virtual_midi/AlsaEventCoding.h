#pragma once

#include <alsa/asoundlib.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace virtual_midi
{
// MIDI bytes to sequencer events, through the library's MIDI-event encoder. Needs no sequencer.
class AlsaMidiEncoder
{
public:
    AlsaMidiEncoder();
    ~AlsaMidiEncoder();

    AlsaMidiEncoder (const AlsaMidiEncoder&) = delete;
    AlsaMidiEncoder& operator= (const AlsaMidiEncoder&) = delete;

    // Emits the events of one complete message; a SysEx may come as several events. The event's data
    // are valid during the call only. False when the bytes are not a complete message.
    bool encode (const juce::uint8* bytes, std::size_t size,
                 const std::function<void (snd_seq_event_t&)>& emit);

private:
    snd_midi_event_t* encoder = nullptr;
};

// Sequencer events back to complete MIDI messages: SysEx chunks are joined up to their F7.
class AlsaMidiDecoder
{
public:
    // The longest SysEx handed on, F0 and F7 included; a longer one is dropped whole.
    static constexpr std::size_t maxSysExSize = 65535;

    AlsaMidiDecoder();
    ~AlsaMidiDecoder();

    AlsaMidiDecoder (const AlsaMidiDecoder&) = delete;
    AlsaMidiDecoder& operator= (const AlsaMidiDecoder&) = delete;

    void decode (const snd_seq_event_t& event,
                 const std::function<void (const juce::uint8* bytes, std::size_t size)>& deliver);

private:
    snd_midi_event_t* decoder = nullptr;
    std::vector<juce::uint8> sysEx;
    bool inSysEx = false;
};
} // namespace virtual_midi
