#pragma once

#include "platform/virtual_midi/AlsaEventCoding.h"
#include "platform/virtual_midi/VirtualMidiBackend.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace virtual_midi
{
// The ALSA sequencer: one client "Kestrova" with one duplex port per name, read by a thread of its own.
class AlsaMidiBackend : public VirtualMidiBackend
{
public:
    // The sequencer of that name in ALSA's configuration.
    explicit AlsaMidiBackend (const juce::String& sequencerName = "default");
    ~AlsaMidiBackend() override;

    // The reader thread's name, as thread lists show it.
    static constexpr const char* readerThreadName = "ALSA MIDI in";

    // Whether the sequencer could be opened; without it no port is made.
    bool isAvailable() const noexcept { return sequencer != nullptr; }
    // Why the sequencer could not be opened, in ALSA's words; empty when it was.
    juce::String getOpenError() const { return openError; }
    int getClientId() const noexcept { return clientId; }

    int openPort (const juce::String& name, Receive receive) override;
    void closePort (int port) override;
    void send (int port, const juce::uint8* bytes, std::size_t size) override;
    std::vector<std::string> getInputPortNames() override;
    juce::String getDriverVersion() override;

private:
    struct Port
    {
        Receive receive;
        std::unique_ptr<AlsaMidiDecoder> decoder;
    };

    void readEvents();
    void handle (const snd_seq_event_t& event);

    snd_seq_t* sequencer = nullptr;
    int clientId = -1;
    juce::String openError;

    // Held while a received event is handed on, so closing a port waits for it.
    std::mutex portsLock;
    std::map<int, Port> ports;

    std::mutex sendLock;
    AlsaMidiEncoder encoder;

    std::atomic<bool> stopping{false};
    // Written once at the end, to wake the reader; -1 where none could be made.
    int stopFd = -1;
    std::thread reader;
};
} // namespace virtual_midi
