#include "platform/virtual_midi/AlsaEventCoding.h"

#include <algorithm>
#include <array>

namespace virtual_midi
{
namespace
{
    // The encoder keeps a whole SysEx up to this size before it cuts it into chunks.
    constexpr std::size_t encoderBufferSize = 65536;

    // The length of a message that starts with this status byte; SysEx is joined apart.
    std::size_t messageLength (juce::uint8 status)
    {
        if (status < 0xF0)
            return status >= 0xC0 && status < 0xE0 ? 2 : 3;
        if (status == 0xF1 || status == 0xF3)
            return 2;
        return status == 0xF2 ? 3 : 1;
    }
} // namespace

AlsaMidiEncoder::AlsaMidiEncoder()
{
    if (snd_midi_event_new (encoderBufferSize, &encoder) < 0)
        encoder = nullptr;
}

AlsaMidiEncoder::~AlsaMidiEncoder()
{
    if (encoder != nullptr)
        snd_midi_event_free (encoder);
}

bool AlsaMidiEncoder::encode (const juce::uint8* bytes, std::size_t size,
                              const std::function<void (snd_seq_event_t&)>& emit)
{
    if (encoder == nullptr)
        return false;

    snd_midi_event_reset_encode (encoder);
    auto complete = false;

    for (std::size_t i = 0; i < size; ++i)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);

        if (snd_midi_event_encode_byte (encoder, bytes[i], &event) == 1)
        {
            emit (event);
            complete = i + 1 == size;
        }
    }

    return complete;
}

//==============================================================================
AlsaMidiDecoder::AlsaMidiDecoder()
{
    if (snd_midi_event_new (0, &decoder) < 0)
        decoder = nullptr;
    else
        snd_midi_event_no_status (decoder, 1);
}

AlsaMidiDecoder::~AlsaMidiDecoder()
{
    if (decoder != nullptr)
        snd_midi_event_free (decoder);
}

void AlsaMidiDecoder::decode (const snd_seq_event_t& event,
                              const std::function<void (const juce::uint8*, std::size_t)>& deliver)
{
    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        const auto* data = static_cast<const juce::uint8*> (event.data.ext.ptr);
        const auto length = static_cast<std::size_t> (event.data.ext.len);

        if (data == nullptr || length == 0)
            return;

        if (data[0] == 0xF0)
        {
            sysEx.clear();
            inSysEx = true;
        }

        if (!inSysEx)
            return;

        if (sysEx.size() + length > maxSysExSize)
        {
            juce::Logger::writeToLog ("Virtual MIDI: a SysEx over " + juce::String (maxSysExSize) +
                                      " bytes was dropped");
            sysEx.clear();
            inSysEx = false;
            return;
        }

        sysEx.insert (sysEx.end(), data, data + length);

        if (sysEx.back() == 0xF7)
        {
            inSysEx = false;
            deliver (sysEx.data(), sysEx.size());
            sysEx.clear();
        }

        return;
    }

    if (decoder == nullptr)
        return;

    std::array<unsigned char, 16> bytes{};
    auto copy = event;
    const auto size = snd_midi_event_decode (decoder, bytes.data(), static_cast<long> (bytes.size()), &copy);

    // A 14-bit controller, an RPN or an NRPN event decodes to two or four controller messages in a
    // row; every receiver takes one message at a time. Running status is off, so each starts with
    // its status byte, and a byte that does not is dropped.
    for (std::size_t position = 0; size > 0 && position < static_cast<std::size_t> (size);)
    {
        const auto remaining = static_cast<std::size_t> (size) - position;
        const auto status = bytes[position];
        const auto length = status >= 0x80 ? messageLength (status) : 1;
        if (status >= 0x80 && length <= remaining)
            deliver (bytes.data() + position, length);
        position += std::min (length, remaining);
    }
}
} // namespace virtual_midi
