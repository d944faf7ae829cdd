#include "platform/virtual_midi/AlsaEventCoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The length of a complete message that starts with this byte; 0 for SysEx, which ends at F7.
std::size_t completeLength (juce::uint8 status)
{
    if (status == 0xF0)
        return 0;
    if (status < 0xF0)
        return status >= 0xC0 && status < 0xE0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    return status == 0xF2 ? 3 : 1;
}

void checkOneMessage (const juce::uint8* bytes, std::size_t size)
{
    if (size == 0 || bytes[0] < 0x80)
        std::abort();

    const auto expected = completeLength (bytes[0]);
    if (expected == 0 ? (size < 2 || bytes[size - 1] != 0xF7) : size != expected)
        std::abort();
}
} // namespace

// Sequencer events as other programs send them to a controller's port: each event is a type byte, a
// length byte and that many bytes of its body (a SysEx chunk for SysEx events, the event's fixed data
// otherwise). Whatever they hold, the decoder hands on complete single messages only.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    virtual_midi::AlsaMidiDecoder decoder;
    std::size_t position = 0;

    while (position + 2 <= size)
    {
        const auto type = data[position];
        const auto length = std::min<std::size_t> (data[position + 1], size - position - 2);
        std::vector<std::uint8_t> body (data + position + 2, data + position + 2 + length);
        position += 2 + length;

        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        if (type == SND_SEQ_EVENT_SYSEX)
        {
            snd_seq_ev_set_sysex (&event, static_cast<unsigned int> (body.size()), body.data());
        }
        else
        {
            event.type = type;
            if (!body.empty())
                std::memcpy (&event.data, body.data(), std::min (body.size(), sizeof (event.data)));
        }

        decoder.decode (event, checkOneMessage);
    }
    return 0;
}
