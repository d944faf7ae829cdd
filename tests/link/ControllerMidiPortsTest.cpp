#include "link/ControllerMidiPorts.h"
#include "platform/virtual_midi/LoopbackMidiBackend.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = virtual_midi::LoopbackMidiBackend::Bytes;

class ControllerMidiPortsTest : public testing::Test
{
protected:
    std::unique_ptr<ControllerMidiPorts> controller (const juce::String& name)
    {
        auto made = std::make_unique<ControllerMidiPorts> (
            ports,
            [this] (const juce::MidiMessage& message)
            {
                fromOutside.emplace_back (message.getRawData(),
                                          message.getRawData() + message.getRawDataSize());
                times.push_back (message.getTimeStamp());
            });
        made->rename (name);
        return made;
    }

    virtual_midi::LoopbackMidiBackend backend;
    virtual_midi::VirtualMidiPorts ports{backend};
    std::vector<Bytes> fromOutside;
    std::vector<double> times;
};

TEST_F (ControllerMidiPortsTest, ControllersOfOneNameGetNumberedPortNames)
{
    backend.setForeignInputPorts ({"Other (1)"});
    auto first = controller ("Yuvo");
    auto second = controller ("Yuvo");
    auto third = controller ("Yuvo");
    auto other = controller ("Other");

    EXPECT_EQ (first->getInputName(), "Yuvo");
    EXPECT_EQ (second->getInputName(), "Yuvo (1)");
    EXPECT_EQ (third->getOutputName(), "Yuvo (2)");
    EXPECT_EQ (other->getInputName(), "Other");

    // Another program's input port counts like ours.
    backend.setForeignInputPorts ({"Solo"});
    auto solo = controller ("Solo");
    EXPECT_EQ (solo->getInputName(), "Solo (1)");
}

// Other programs name their ports as they like: a name that is not well-formed UTF-8 (here overlong
// forms, which the framework's own conversion copies past the end of its string) is read byte by byte,
// and still counts when it spells the controller's name.
TEST_F (ControllerMidiPortsTest, PortNamesOfOtherProgramsThatAreNotUtf8AreReadSafely)
{
    backend.setForeignInputPorts (
        {"\xc1\x81\xc0\xaf\xe0\x80\xaf" + std::string (60, '\xc1'), "Yuvo", "Yuvo \xff"});
    auto yuvo = controller ("Yuvo");
    EXPECT_EQ (yuvo->getInputName(), "Yuvo (1)");

    backend.setForeignInputPorts ({"Caf\xe9"});
    auto latin = controller (juce::String::fromUTF8 ("Caf\xc3\xa9"));
    EXPECT_EQ (latin->getInputName(), juce::String::fromUTF8 ("Caf\xc3\xa9 (1)"));
}

TEST_F (ControllerMidiPortsTest, ARenameOpensTheNewPortsBeforeTheOldOnesClose)
{
    auto yuvo = controller ("Yuvo");
    yuvo->rename ("Stage left");
    EXPECT_EQ (backend.getJournal(), juce::StringArray ({"open Yuvo", "open Stage left", "close Yuvo"}));

    yuvo.reset();
    EXPECT_EQ (backend.getOpenPortCount(), 0);
}

TEST_F (ControllerMidiPortsTest, MidiFlowsBothWays)
{
    auto yuvo = controller ("Yuvo");
    backend.sendFromOutside ("Yuvo", {0x90, 0x3C, 0x64});
    EXPECT_TRUE (messageLoop::deliverPosted());
    EXPECT_EQ (fromOutside, (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
    EXPECT_EQ (times, (std::vector<double>{0.0}));

    yuvo->send (juce::MidiMessage::controllerEvent (1, 7, 64));
    EXPECT_EQ (backend.readBy ("Yuvo"), (std::vector<Bytes>{{0xB0, 7, 64}}));
}

TEST_F (ControllerMidiPortsTest, APortTheServiceRefusedHasNoName)
{
    backend.setRefusesPorts (true);
    auto yuvo = controller ("Yuvo");
    EXPECT_EQ (yuvo->getInputName(), "");
    EXPECT_EQ (yuvo->getOutputName(), "");
    yuvo->send (juce::MidiMessage::controllerEvent (1, 7, 64));
    EXPECT_TRUE (backend.readBy ("Yuvo").empty());
}
} // namespace
