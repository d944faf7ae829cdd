#include "platform/virtual_midi/AlsaMidiBackend.h"

#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace virtual_midi
{
namespace
{
    // Without a way to be woken, how long the reader waits before it looks whether it should stop.
    constexpr int stopPollMs = 50;
    // Room for the largest SysEx the ports take as one event, with its header.
    constexpr std::size_t inputBufferSize = 1 << 17;
} // namespace

AlsaMidiBackend::AlsaMidiBackend (const juce::String& sequencerName)
{
    // Kept for whoever reports it: the backend is made before the program's log file exists.
    if (const auto error =
            snd_seq_open (&sequencer, sequencerName.toRawUTF8(), SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        error < 0)
    {
        sequencer = nullptr;
        openError = juce::String::fromUTF8 (snd_strerror (error));
        return;
    }

    snd_seq_set_client_name (sequencer, "Kestrova");
    snd_seq_set_input_buffer_size (sequencer, inputBufferSize);
    clientId = snd_seq_client_id (sequencer);
    stopFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader = std::thread ([this] { readEvents(); });
}

AlsaMidiBackend::~AlsaMidiBackend()
{
    stopping = true;
    if (stopFd >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write (stopFd, &one, sizeof one);
    }

    if (reader.joinable())
        reader.join();
    if (stopFd >= 0)
        close (stopFd);

    if (sequencer != nullptr)
        snd_seq_close (sequencer);
}

int AlsaMidiBackend::openPort (const juce::String& name, Receive receive)
{
    if (sequencer == nullptr)
        return noPort;

    const auto port = snd_seq_create_simple_port (
        sequencer, name.toRawUTF8(),
        SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
            SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_DUPLEX,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    if (port < 0)
        return noPort;

    const std::scoped_lock held (portsLock);
    ports[port] = Port{std::move (receive), std::make_unique<AlsaMidiDecoder>()};
    return port;
}

void AlsaMidiBackend::closePort (int port)
{
    {
        const std::scoped_lock held (portsLock);
        ports.erase (port);
    }

    if (sequencer != nullptr)
        snd_seq_delete_simple_port (sequencer, port);
}

void AlsaMidiBackend::send (int port, const juce::uint8* bytes, std::size_t size)
{
    if (sequencer == nullptr)
        return;

    const std::scoped_lock held (sendLock);
    encoder.encode (bytes, size,
                    [this, port] (snd_seq_event_t& event)
                    {
                        snd_seq_ev_set_source (&event, static_cast<unsigned char> (port));
                        snd_seq_ev_set_subs (&event);
                        snd_seq_ev_set_direct (&event);
                        snd_seq_event_output_direct (sequencer, &event);
                    });
}

std::vector<std::string> AlsaMidiBackend::getInputPortNames()
{
    std::vector<std::string> names;

    if (sequencer == nullptr)
        return names;

    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca (&client);
    snd_seq_port_info_alloca (&port);
    snd_seq_client_info_set_client (client, -1);

    while (snd_seq_query_next_client (sequencer, client) >= 0)
    {
        snd_seq_port_info_set_client (port, snd_seq_client_info_get_client (client));
        snd_seq_port_info_set_port (port, -1);

        while (snd_seq_query_next_port (sequencer, port) >= 0)
        {
            constexpr auto readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

            if ((snd_seq_port_info_get_capability (port) & readable) == readable)
                names.emplace_back (snd_seq_port_info_get_name (port));
        }
    }

    return names;
}

juce::String AlsaMidiBackend::getDriverVersion()
{
    return sequencer == nullptr ? juce::String() : juce::String (snd_asoundlib_version());
}

void AlsaMidiBackend::readEvents()
{
    pthread_setname_np (pthread_self(), readerThreadName);
    const auto count = snd_seq_poll_descriptors_count (sequencer, POLLIN);
    std::vector<pollfd> descriptors (static_cast<std::size_t> (juce::jmax (count, 0)));
    snd_seq_poll_descriptors (sequencer, descriptors.data(), static_cast<unsigned int> (descriptors.size()),
                              POLLIN);
    // The reader sleeps until an event or the end comes: a time-out would wake it for nothing.
    descriptors.push_back ({stopFd, POLLIN, 0});

    while (!stopping)
    {
        if (poll (descriptors.data(), descriptors.size(), stopFd >= 0 ? -1 : stopPollMs) <= 0)
            continue;

        snd_seq_event_t* event = nullptr;

        while (snd_seq_event_input (sequencer, &event) >= 0 && event != nullptr)
            handle (*event);
    }
}

void AlsaMidiBackend::handle (const snd_seq_event_t& event)
{
    const std::scoped_lock held (portsLock);
    const auto found = ports.find (event.dest.port);

    if (found == ports.end() || !found->second.receive)
        return;

    found->second.decoder->decode (event, [&] (const juce::uint8* bytes, std::size_t size)
                                   { found->second.receive (bytes, size); });
}
} // namespace virtual_midi
