#include "platform/virtual_midi/VirtualMidiPorts.h"
#include "platform/virtual_midi/LoopbackMidiBackend.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using virtual_midi::LoopbackMidiBackend;
using virtual_midi::VirtualMidiPorts;
using Bytes = LoopbackMidiBackend::Bytes;

Bytes bytesOf (const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

struct Received
{
    std::vector<Bytes> messages;
    std::vector<double> times;
    bool allOnMessageThread = true;

    auto callback()
    {
        return [this] (const juce::MidiMessage& message)
        {
            messages.push_back (bytesOf (message));
            times.push_back (message.getTimeStamp());
            allOnMessageThread =
                allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        };
    }
};

// Input arrives on the sending thread and is posted to the message thread.
void pumpMessages()
{
    EXPECT_TRUE (messageLoop::deliverPosted());
}

class VirtualMidiPortsTest : public ::testing::Test
{
protected:
    LoopbackMidiBackend backend;
    VirtualMidiPorts ports{backend};
};

TEST_F (VirtualMidiPortsTest, InputAndOutputOfOneNameShareOnePortThatClosesWithTheLastUser)
{
    auto output = ports.createOutput ("Yuvo");
    Received received;
    auto input = ports.createInput ("Yuvo", received.callback());
    EXPECT_EQ (backend.getOpenedPortCount(), 1);

    output.reset();
    EXPECT_EQ (backend.getOpenPortCount(), 1);
    EXPECT_TRUE (backend.sendFromOutside ("Yuvo", {0x90, 0x3C, 0x64}));

    input.reset();
    EXPECT_EQ (backend.getOpenPortCount(), 0);
    EXPECT_FALSE (ports.isRegistered ("Yuvo"));

    // A device of the name made again opens a new port.
    auto again = ports.createOutput ("Yuvo");
    EXPECT_EQ (backend.getOpenedPortCount(), 2);
}

TEST_F (VirtualMidiPortsTest, MessagesFromOutsideArriveOnTheMessageThreadWithTimeZero)
{
    Received received;
    auto input = ports.createInput ("Yuvo", received.callback());

    Bytes sysEx (1000, 0x11);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    ASSERT_TRUE (backend.sendFromOutside ("Yuvo", {0xC0, 0x05}));
    ASSERT_TRUE (backend.sendFromOutside ("Yuvo", sysEx));
    EXPECT_TRUE (received.messages.empty()) << "delivered on the sending thread";

    pumpMessages();
    EXPECT_EQ (received.messages, (std::vector<Bytes>{{0xC0, 0x05}, sysEx}));
    EXPECT_EQ (received.times, (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE (received.allOnMessageThread);
}

TEST_F (VirtualMidiPortsTest, OutputReachesTheSoftwareReadingThePort)
{
    auto output = ports.createOutput ("Yuvo");
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    output->sendMessageNow (juce::MidiMessage::programChange (2, 7));
    EXPECT_EQ (backend.readBy ("Yuvo"), (std::vector<Bytes>{{0x90, 60, 100}, {0xC1, 7}}));
}

TEST_F (VirtualMidiPortsTest, ASecondInputOfOneNameTakesTheHookAndTheFirstCannotClearIt)
{
    Received first, second;
    auto firstInput = ports.createInput ("Yuvo", first.callback());
    auto secondInput = ports.createInput ("Yuvo", second.callback());

    backend.sendFromOutside ("Yuvo", {0x90, 1, 1});
    firstInput.reset();
    backend.sendFromOutside ("Yuvo", {0x90, 2, 2});
    pumpMessages();

    EXPECT_TRUE (first.messages.empty());
    EXPECT_EQ (second.messages, (std::vector<Bytes>{{0x90, 1, 1}, {0x90, 2, 2}}));
}

TEST_F (VirtualMidiPortsTest, ThePortStaysOpenWhileAnOlderInputOfTheNameLives)
{
    Received first, second;
    auto firstInput = ports.createInput ("Yuvo", first.callback());
    auto secondInput = ports.createInput ("Yuvo", second.callback());

    secondInput.reset();
    EXPECT_TRUE (ports.isRegistered ("Yuvo"));
    EXPECT_EQ (backend.getOpenPortCount(), 1);

    firstInput.reset();
    EXPECT_EQ (backend.getOpenPortCount(), 0);
}

TEST_F (VirtualMidiPortsTest, AFullInputQueueDropsTheNewestMessages)
{
    Received received;
    auto input = ports.createInput ("Yuvo", received.callback());

    for (int i = 0; i < 300; ++i)
        backend.sendFromOutside ("Yuvo", {0xB0, 7, static_cast<juce::uint8> (i & 0x7F)});

    input->deliverQueued();
    // The queue keeps one slot free to tell full from empty.
    ASSERT_EQ (received.messages.size(),
               static_cast<std::size_t> (virtual_midi::VirtualMidiInput::queueCapacity - 1));
    EXPECT_EQ (received.messages.front(), (Bytes{0xB0, 7, 0}));
}

TEST_F (VirtualMidiPortsTest, InputsComeAndGoWhileOtherSoftwareKeepsSending)
{
    auto output = ports.createOutput ("Yuvo");
    std::atomic<bool> stop{false};
    std::thread outside (
        [&]
        {
            while (!stop)
                backend.sendFromOutside ("Yuvo", {0x90, 60, 100});
        });

    for (int i = 0; i < 200; ++i)
    {
        Received received;
        auto input = ports.createInput ("Yuvo", received.callback());
        std::this_thread::yield();
    }

    stop = true;
    outside.join();
    SUCCEED();
}

TEST_F (VirtualMidiPortsTest, PortNamesListForeignInputsAndOurs)
{
    backend.setForeignInputPorts ({"Through Port-0"});
    auto output = ports.createOutput ("Yuvo");
    EXPECT_EQ (ports.getInputPortNames(), (std::vector<std::string>{"Through Port-0", "Yuvo"}));
}
} // namespace
