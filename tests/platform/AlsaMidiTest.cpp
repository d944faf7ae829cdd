#include "platform/virtual_midi/AlsaEventCoding.h"
#include "platform/virtual_midi/AlsaMidiBackend.h"
#include "platform/virtual_midi/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using virtual_midi::AlsaMidiDecoder;
using virtual_midi::AlsaMidiEncoder;
using Bytes = std::vector<juce::uint8>;

std::vector<Bytes> roundTrip (const Bytes& message)
{
    AlsaMidiEncoder encoder;
    AlsaMidiDecoder decoder;
    std::vector<Bytes> out;
    encoder.encode (message.data(), message.size(),
                    [&] (snd_seq_event_t& event)
                    {
                        decoder.decode (event, [&] (const juce::uint8* bytes, std::size_t size)
                                        { out.emplace_back (bytes, bytes + size); });
                    });
    return out;
}

Bytes sysExOf (std::size_t size)
{
    Bytes bytes (size, 0x42);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

TEST (AlsaEventCoding, MessagesSurviveTheEncoderAndDecoder)
{
    const std::vector<Bytes> messages{
        {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}, {0xC3, 0x05},  {0xD0, 0x40},
        {0xB0, 0x07, 0x40}, {0xE0, 0x00, 0x40}, {0xF8},        {0xF2, 0x10, 0x20},
        {0xF3, 0x02},       sysExOf (3),        sysExOf (1000)};

    for (const auto& message : messages)
        EXPECT_EQ (roundTrip (message), std::vector<Bytes>{message}) << "status " << int (message[0]);
}

// A 14-bit controller, an RPN and an NRPN are one sequencer event each but two or four controller
// messages; they used to arrive as one message of 6 or 12 bytes, which the BLE-MIDI sender drops.
TEST (AlsaEventCoding, EventsOfSeveralMessagesArriveOneMessageAtATime)
{
    struct Case
    {
        const char* what;
        snd_seq_event_type_t type;
        unsigned int parameter;
        int value;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"14-bit controller", SND_SEQ_EVENT_CONTROL14, 7, 0x1234, {{0xB2, 0x07, 0x24}, {0xB2, 0x27, 0x34}}},
        {"RPN",
         SND_SEQ_EVENT_REGPARAM,
         0x0081,
         0x0102,
         {{0xB2, 0x65, 0x01}, {0xB2, 0x64, 0x01}, {0xB2, 0x06, 0x02}, {0xB2, 0x26, 0x02}}},
        {"NRPN",
         SND_SEQ_EVENT_NONREGPARAM,
         0x0203,
         0x0405,
         {{0xB2, 0x63, 0x04}, {0xB2, 0x62, 0x03}, {0xB2, 0x06, 0x08}, {0xB2, 0x26, 0x05}}},
    };

    for (const auto& c : cases)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        event.type = c.type;
        event.data.control.channel = 2;
        event.data.control.param = c.parameter;
        event.data.control.value = c.value;

        AlsaMidiDecoder decoder;
        std::vector<Bytes> out;
        decoder.decode (event, [&] (const juce::uint8* bytes, std::size_t size)
                        { out.emplace_back (bytes, bytes + size); });
        EXPECT_EQ (out, c.expected) << c.what;
    }
}

snd_seq_event_t sysExChunk (Bytes& bytes)
{
    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    snd_seq_ev_set_sysex (&event, static_cast<unsigned int> (bytes.size()), bytes.data());
    return event;
}

TEST (AlsaEventCoding, SysExChunksAreJoinedUpToTheirEndAndAnOversizedOneIsDropped)
{
    AlsaMidiDecoder decoder;
    std::vector<Bytes> out;
    const auto deliver = [&] (const juce::uint8* bytes, std::size_t size)
    { out.emplace_back (bytes, bytes + size); };

    Bytes head{0xF0, 0x01, 0x02}, tail{0x03, 0xF7}, stray{0x05, 0xF7};
    decoder.decode (sysExChunk (stray), deliver);
    decoder.decode (sysExChunk (head), deliver);
    EXPECT_TRUE (out.empty());
    decoder.decode (sysExChunk (tail), deliver);
    EXPECT_EQ (out, (std::vector<Bytes>{{0xF0, 0x01, 0x02, 0x03, 0xF7}}));

    out.clear();
    Bytes big (AlsaMidiDecoder::maxSysExSize, 0x10), end{0x10, 0xF7};
    big.front() = 0xF0;
    decoder.decode (sysExChunk (big), deliver);
    decoder.decode (sysExChunk (end), deliver);
    EXPECT_TRUE (out.empty());

    Bytes largest = sysExOf (AlsaMidiDecoder::maxSysExSize);
    decoder.decode (sysExChunk (largest), deliver);
    EXPECT_EQ (out.size(), 1u);
}

//==============================================================================
bool sequencerAvailable()
{
    const auto fd = ::open ("/dev/snd/seq", O_RDWR);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}

class AlsaSequencerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!sequencerAvailable())
            GTEST_SKIP() << "ALSA sequencer not available: /dev/snd/seq is missing (load snd-seq)";
    }
};

// How often the sequencer's reader thread has been switched out so far; nothing while there is none.
std::optional<long> readerSwitches()
{
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string name;
        std::getline (std::ifstream (task.path() / "comm"), name);
        if (name != virtual_midi::AlsaMidiBackend::readerThreadName)
            continue;
        long switches = 0;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (const auto colon = line.find ("ctxt_switches:"); colon != std::string::npos)
                switches += std::stol (line.substr (colon + std::string ("ctxt_switches:").size()));
        return switches;
    }
    return std::nullopt;
}

// The reader wakes for an event or for the end only: a time-out of its own would wake it many times a
// second on every desktop where nothing is played. The end must still reach it, or the backend's end
// would wait for ever.
TEST_F (AlsaSequencerTest, TheReaderSleepsUntilAnEventComes)
{
    virtual_midi::AlsaMidiBackend backend;
    ASSERT_TRUE (backend.isAvailable());
    for (auto waited = 0; !readerSwitches().has_value() && waited < 2000; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const auto before = readerSwitches();
    ASSERT_TRUE (before.has_value());

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_LE (readerSwitches().value_or (0) - *before, 2);
}

TEST_F (AlsaSequencerTest, OpensAClientWithADuplexPortPerNameThatOthersCanList)
{
    virtual_midi::AlsaMidiBackend backend;
    ASSERT_TRUE (backend.isAvailable());
    EXPECT_FALSE (backend.getDriverVersion().isEmpty());

    virtual_midi::VirtualMidiPorts ports{backend};
    auto output = ports.createOutput ("Yuvo Test Port");
    const auto listed = [&ports]
    {
        const auto names = ports.getInputPortNames();
        return std::find (names.begin(), names.end(), "Yuvo Test Port") != names.end();
    };
    EXPECT_TRUE (listed());

    output.reset();
    EXPECT_FALSE (listed());
}

TEST_F (AlsaSequencerTest, WhatOnePortSendsAnotherReceives)
{
    virtual_midi::AlsaMidiBackend sender, receiver;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Bytes> received;

    const auto in = receiver.openPort ("Yuvo In",
                                       [&] (const juce::uint8* bytes, std::size_t size)
                                       {
                                           const std::scoped_lock held (lock);
                                           received.emplace_back (bytes, bytes + size);
                                           arrived.notify_all();
                                       });
    const auto out = sender.openPort ("Yuvo Out", {});
    ASSERT_NE (in, virtual_midi::VirtualMidiBackend::noPort);

    snd_seq_t* seq = nullptr;
    ASSERT_GE (snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    snd_seq_addr_t source{static_cast<unsigned char> (sender.getClientId()),
                          static_cast<unsigned char> (out)};
    snd_seq_addr_t destination{static_cast<unsigned char> (receiver.getClientId()),
                               static_cast<unsigned char> (in)};
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca (&subscription);
    snd_seq_port_subscribe_set_sender (subscription, &source);
    snd_seq_port_subscribe_set_dest (subscription, &destination);
    ASSERT_GE (snd_seq_subscribe_port (seq, subscription), 0);

    const auto sysEx = sysExOf (2000);
    const Bytes note{0x90, 0x3C, 0x64};
    sender.send (out, note.data(), note.size());
    sender.send (out, sysEx.data(), sysEx.size());

    std::unique_lock held (lock);
    arrived.wait_for (held, std::chrono::seconds (2), [&] { return received.size() >= 2; });
    EXPECT_EQ (received, (std::vector<Bytes>{note, sysEx}));
    snd_seq_close (seq);
}
} // namespace
