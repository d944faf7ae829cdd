#include "UpdateHarness.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "firmware/FirmwareUpdateMachine.h"
#include "firmware/FirmwareUpdater.h"
#include "firmware/PacketSender.h"
#include "firmware/UpdateInProgressMachine.h"
#include "fsm/Machine.h"
#include "sim/DfuWire.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Every write the machines make, in order: 'c' control point, 'p' packet, 'b' buttonless.
struct RecordingTransport
{
    struct Write
    {
        char channel;
        Bytes bytes;
    };

    void writeControlPointByte (std::uint8_t opcode) { writes.push_back ({'c', {opcode}}); }
    void writeControlPointBytes (std::uint8_t opcode, std::uint8_t parameter)
    {
        writes.push_back ({'c', {opcode, parameter}});
    }
    void writeControlPoint (gsl::span<const std::uint8_t> request)
    {
        writes.push_back ({'c', {request.begin(), request.end()}});
    }
    void writePacket (gsl::span<const std::uint8_t> bytes)
    {
        writes.push_back ({'p', {bytes.begin(), bytes.end()}});
    }
    void writeButtonlessByte (std::uint8_t opcode) { writes.push_back ({'b', {opcode}}); }

    Bytes controlPointWrites (std::size_t from = 0) const
    {
        Bytes joined;
        for (auto i = from; i < writes.size(); ++i)
            if (writes[i].channel == 'c')
                joined.insert (joined.end(), writes[i].bytes.begin(), writes[i].bytes.end());
        return joined;
    }

    std::vector<Write> writes;
};

using Transfer = fsm::update_in_progress<RecordingTransport>;
using TransferMachine = fsm::machine<Transfer>;
using Switch = fsm::firmware_update<RecordingTransport>;
using SwitchMachine = fsm::machine<Switch>;

// The ids the trace and the state queries rely on.
static_assert (TransferMachine::state_id<Transfer::idle> == 0);
static_assert (TransferMachine::state_id<Transfer::setting_prn> == 2);
static_assert (TransferMachine::state_id<Transfer::setup_init_packet> == 3);
static_assert (TransferMachine::state_id<Transfer::init_waiting_for_execute> == 4);
static_assert (TransferMachine::state_id<Transfer::init_waiting_for_create> == 5);
static_assert (TransferMachine::state_id<Transfer::init_waiting_for_prn> == 6);
static_assert (TransferMachine::state_id<Transfer::setup_firmware_image> == 7);
static_assert (TransferMachine::state_id<Transfer::firmware_creating_object> == 8);
static_assert (TransferMachine::state_id<Transfer::firmware_waiting_for_execute> == 9);
static_assert (TransferMachine::state_id<Transfer::firmware_waiting_for_prn> == 10);
static_assert (TransferMachine::state_id<Transfer::failed> == 11);
static_assert (TransferMachine::state_id<fsm::terminate> == 12);
static_assert (SwitchMachine::state_id<Switch::idle> == 0);
static_assert (SwitchMachine::state_id<Switch::starting> == 1);
static_assert (SwitchMachine::state_id<Switch::connecting> == 2);
static_assert (SwitchMachine::state_id<Switch::bl_discovering_services> == 3);
static_assert (SwitchMachine::state_id<Switch::discovering_services> == 4);
static_assert (SwitchMachine::state_id<Switch::discovering_bl_details> == 5);
static_assert (SwitchMachine::state_id<Switch::enabling_bl_notifications> == 6);
static_assert (SwitchMachine::state_id<Switch::requesting_switch_bl> == 7);
static_assert (SwitchMachine::state_id<Switch::waiting_to_reconnect_dfu> == 8);
static_assert (SwitchMachine::state_id<Switch::connecting_dfu> == 10);
static_assert (SwitchMachine::state_id<Switch::bl_discovering_details> == 11);
static_assert (SwitchMachine::state_id<Switch::enabling_dfu_notifications> == 12);
static_assert (SwitchMachine::state_id<Switch::ready_to_update> == 13);

juce::ValueTree freshState()
{
    return juce::ValueTree (IDs::FIRMWARE_UPDATE, {{IDs::prn_value, 10}, {IDs::packet_size, 20}});
}

// The transfer machine over a recording transport, with the placeholder images.
class TransferMachineTest : public testing::Test
{
protected:
    bool answer (const Bytes& bytes)
    {
        return machine.process_event (fsm::events::dfu_response{firmware_test::parseResponse (bytes)});
    }

    Bytes checksumOf (std::size_t offset, const Bytes& image) const
    {
        return sim::dfu::encodeResponse (
            0x03, 0x01,
            {static_cast<std::uint32_t> (offset),
             sim::dfu::checksum (gsl::span<const std::uint8_t> (image).first (offset))});
    }

    // Through the init packet up to the Select of the data object.
    void reachFirmware()
    {
        machine.process_event (fsm::events::start_update{});
        answer (sim::dfu::encodeResponse (0x02, 0x01));
        answer (sim::dfu::encodeResponse (0x06, 0x01, {256, 0, 0}));
        answer (sim::dfu::encodeResponse (0x01, 0x01));
        answer (checksumOf (142, init));
        answer (sim::dfu::encodeResponse (0x04, 0x01));
        ASSERT_TRUE (machine.in_state<Transfer::setup_firmware_image>());
    }

    Bytes init = firmware_test::pattern (142, 7);
    Bytes firmware = firmware_test::pattern (firmware_test::UpdateHarness::placeholderSize, 11);
    juce::ValueTree state = freshState();
    RecordingTransport transport;
    FirmwareImages images{init, firmware};
    SentBurst burst;
    fsm::logger trace;
    TransferMachine machine{state, transport, images, burst, trace};
};
} // namespace

TEST_F (TransferMachineTest, InitPacketRequestsInOrder)
{
    reachFirmware();

    const Bytes expected{0x02, 0x0A, 0x00,                   // Set PRN
                         0x06, 0x01,                         // Select command
                         0x01, 0x01, 0x8E, 0x00, 0x00, 0x00, // Create command of 142 bytes
                         0x03,                               // after the last packet
                         0x04,                               // Execute
                         0x06, 0x02};                        // Select data
    EXPECT_EQ (transport.controlPointWrites(), expected);

    Bytes sent;
    int packets = 0;
    for (const auto& write : transport.writes)
        if (write.channel == 'p')
        {
            ++packets;
            sent.insert (sent.end(), write.bytes.begin(), write.bytes.end());
        }
    EXPECT_EQ (packets, 8);
    EXPECT_EQ (sent, init);
}

// One burst from the tree's offset: packet count and sizes, the rest of the object window, and nothing
// at all for values that describe no window of the image.
TEST (PacketSender, BurstsStayInsideTheObjectAndTheImage)
{
    struct Case
    {
        const char* name;
        int offset;
        int objectSize;
        int packetSize;
        std::vector<std::size_t> packets;
        std::optional<std::size_t> rest;
    };

    const std::vector<std::size_t> tenOf20 (10, 20);
    const std::vector<std::size_t> tenOf244 (10, 244);
    const Case cases[] = {
        {"inside the third object", 8192, 4096, 20, tenOf20, 3896},
        {"the last 128 bytes", 176128, 4096, 20, {20, 20, 20, 20, 20, 20, 8}, 0},
        {"at the image end", 176256, 4096, 20, {}, 0},
        {"on an object boundary", 4096, 4096, 20, tenOf20, 3896},
        {"the end of an object", 4000, 4096, 20, {20, 20, 20, 20, 16}, 0},
        {"packets of the link's size", 0, 4096, 244, tenOf244, 1656},
        {"object size 0", 0, 0, 20, {}, std::nullopt},
        {"negative object size", 0, -4096, 20, {}, std::nullopt},
        {"offset beyond the image", 176257, 4096, 20, {}, std::nullopt},
        {"negative offset", -20, 4096, 20, {}, std::nullopt},
        {"packet size 0", 0, 4096, 0, {}, std::nullopt},
    };

    const auto image = firmware_test::pattern (firmware_test::UpdateHarness::placeholderSize, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = freshState();
        state.setProperty (IDs::offset, c.offset, nullptr);
        state.setProperty (IDs::object_size, c.objectSize, nullptr);
        state.setProperty (IDs::packet_size, c.packetSize, nullptr);
        RecordingTransport transport;

        const auto rest = fsm::send_packets (transport, state, gsl::span<const std::uint8_t> (image));

        std::vector<std::size_t> sizes;
        auto position = static_cast<std::size_t> (std::max (0, c.offset));
        for (const auto& write : transport.writes)
        {
            sizes.push_back (write.bytes.size());
            EXPECT_TRUE (std::equal (write.bytes.begin(), write.bytes.end(),
                                     image.begin() + static_cast<std::ptrdiff_t> (position)));
            position += write.bytes.size();
        }

        EXPECT_EQ (sizes, c.packets);
        ASSERT_EQ (rest.has_value(), c.rest.has_value());
        if (rest.has_value())
        {
            EXPECT_EQ (rest->size(), *c.rest);
            EXPECT_TRUE (rest->empty() || rest->data() == image.data() + position);
        }
    }
}

// What the bootloader's answer to Select data decides.
TEST_F (TransferMachineTest, SelectAnswersResumeOnlyAMatchingPartialUpload)
{
    const auto crc = [this] (std::size_t offset)
    { return sim::dfu::checksum (gsl::span<const std::uint8_t> (firmware).first (offset)); };

    struct Case
    {
        const char* name;
        std::uint32_t offset;
        std::uint32_t checksum;
        Bytes firstControlPointWrite;
        int firstPacketFrom; // -1: no packet
        int confirmed;
        int treeOffset;
    };

    const Case cases[] = {
        {"nothing held", 0, 0, {0x01, 0x02, 0x00, 0x10, 0x00, 0x00}, -1, 0, 0},
        {"inside an object", 5000, crc (5000), {}, 5000, 1, 5000},
        {"on an object boundary", 8192, crc (8192), {0x04}, -1, 2, 8192},
        {"the whole image, last object not executed", 176256, crc (176256), {0x04}, -1, 43, 176256},
        // The bootloader makes the next object at the end of its executed ones.
        {"a wrong checksum", 5000, crc (5000) ^ 1u, {0x01, 0x02, 0x00, 0x10, 0x00, 0x00}, -1, 1, 4096},
        {"a wrong checksum on an object boundary",
         8192,
         crc (8192) ^ 1u,
         {0x01, 0x02, 0x00, 0x10, 0x00, 0x00},
         -1,
         1,
         4096},
        {"a wrong checksum over the whole image",
         176256,
         crc (176256) ^ 1u,
         {0x01, 0x02, 0x80, 0x00, 0x00, 0x00},
         -1,
         43,
         176128},
        {"beyond the image", 200000, 0, {0x01, 0x02, 0x00, 0x10, 0x00, 0x00}, -1, 0, 0},
        {"beyond 2^31", 0x80000000u, 0, {0x01, 0x02, 0x00, 0x10, 0x00, 0x00}, -1, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        state = freshState();
        transport.writes.clear();
        TransferMachine fresh{state, transport, images, burst, trace};
        fresh.process_event (fsm::events::start_update{});
        const auto step = [&] (const Bytes& bytes)
        { fresh.process_event (fsm::events::dfu_response{firmware_test::parseResponse (bytes)}); };
        step (sim::dfu::encodeResponse (0x02, 0x01));
        step (sim::dfu::encodeResponse (0x06, 0x01, {256, 142, sim::dfu::checksum (init)}));
        step (sim::dfu::encodeResponse (0x04, 0x01));
        const auto before = transport.writes.size();

        step (sim::dfu::encodeResponse (0x06, 0x01, {4096, c.offset, c.checksum}));

        ASSERT_GT (transport.writes.size(), before);
        const auto& first = transport.writes[before];
        if (c.firstPacketFrom < 0)
        {
            EXPECT_EQ (first.channel, 'c');
            EXPECT_EQ (first.bytes, c.firstControlPointWrite);
        }
        else
        {
            EXPECT_EQ (first.channel, 'p');
            EXPECT_TRUE (
                std::equal (first.bytes.begin(), first.bytes.end(), firmware.begin() + c.firstPacketFrom));
        }
        EXPECT_EQ (static_cast<int> (state[IDs::num_confirmed_objects]), c.confirmed);
        EXPECT_EQ (static_cast<int> (state[IDs::offset]), c.treeOffset);
    }
}

// A bad checksum goes back to the first object not executed and creates it again at full size; the
// objects executed before are not sent again.
TEST_F (TransferMachineTest, BadChecksumRewindsToTheFirstObjectNotExecuted)
{
    reachFirmware();
    state.setProperty (IDs::packet_size, 244, nullptr);
    answer (sim::dfu::encodeResponse (
        0x06, 0x01,
        {4096, 8192, sim::dfu::checksum (gsl::span<const std::uint8_t> (firmware).first (8192))}));
    ASSERT_TRUE (machine.in_state<Transfer::firmware_waiting_for_execute>());
    answer (sim::dfu::encodeResponse (0x04, 0x01));
    ASSERT_TRUE (machine.in_state<Transfer::firmware_creating_object>());
    answer (sim::dfu::encodeResponse (0x01, 0x01));
    answer (checksumOf (8192 + 2440, firmware));
    ASSERT_TRUE (machine.in_state<Transfer::firmware_waiting_for_prn>());
    const auto before = transport.writes.size();

    auto damaged = checksumOf (8192 + 2440 + 1656, firmware);
    damaged.back() ^= 0xFF;
    answer (damaged);

    EXPECT_TRUE (machine.in_state<Transfer::firmware_creating_object>());
    EXPECT_EQ (static_cast<int> (state[IDs::offset]), 8192);
    EXPECT_EQ (transport.controlPointWrites (before), (Bytes{0x01, 0x02, 0x00, 0x10, 0x00, 0x00}));

    answer (sim::dfu::encodeResponse (0x01, 0x01));
    ASSERT_GT (transport.writes.size(), before + 1);
    const auto& resent = transport.writes[before + 1];
    EXPECT_EQ (resent.channel, 'p');
    EXPECT_TRUE (std::equal (resent.bytes.begin(), resent.bytes.end(), firmware.begin() + 8192));
}

// Execute answers: the last object finishes (and only that sets finished), an earlier one creates the
// next, the verification error stops for good.
TEST_F (TransferMachineTest, ExecuteAnswersFinishContinueOrFail)
{
    reachFirmware();
    const auto lastBoundary = 176128u;
    answer (sim::dfu::encodeResponse (
        0x06, 0x01,
        {4096, lastBoundary,
         sim::dfu::checksum (gsl::span<const std::uint8_t> (firmware).first (lastBoundary))}));
    answer (sim::dfu::encodeResponse (0x04, 0x01));
    EXPECT_FALSE (static_cast<bool> (state[IDs::finished]));
    ASSERT_TRUE (machine.in_state<Transfer::firmware_creating_object>());
    EXPECT_EQ (transport.writes.back().bytes, (Bytes{0x01, 0x02, 0x80, 0x00, 0x00, 0x00}));

    answer (sim::dfu::encodeResponse (0x01, 0x01));
    answer (checksumOf (176256, firmware));
    ASSERT_TRUE (machine.in_state<Transfer::firmware_waiting_for_execute>());
    answer (sim::dfu::encodeResponse (0x04, 0x01));
    EXPECT_TRUE (machine.in_state<fsm::terminate>());
    EXPECT_TRUE (static_cast<bool> (state[IDs::finished]));
    EXPECT_EQ (static_cast<int> (state[IDs::num_confirmed_objects]), 43);
    EXPECT_FALSE (answer (sim::dfu::encodeResponse (0x04, 0x01)));

    state = freshState();
    TransferMachine other{state, transport, images, burst, trace};
    other.process_event (fsm::events::start_update{});
    for (const auto& bytes :
         {sim::dfu::encodeResponse (0x02, 0x01),
          sim::dfu::encodeResponse (0x06, 0x01, {256, 142, sim::dfu::checksum (init)}),
          sim::dfu::encodeResponse (0x04, 0x01),
          sim::dfu::encodeResponse (
              0x06, 0x01,
              {4096, 4096, sim::dfu::checksum (gsl::span<const std::uint8_t> (firmware).first (4096))}),
          sim::dfu::encodeExtendedError (0x04, 0x0C)})
        other.process_event (fsm::events::dfu_response{firmware_test::parseResponse (bytes)});
    EXPECT_TRUE (other.in_state<Transfer::failed>());
    EXPECT_FALSE (other.process_event (
        fsm::events::dfu_response{firmware_test::parseResponse (sim::dfu::encodeResponse (0x04, 0x01))}));
}

//==============================================================================
namespace
{
// The switch machine over the adapter tree alone: the test plays the adapter.
class SwitchMachineTest : public testing::Test
{
protected:
    juce::ValueTree addDevice (const juce::String& deviceAddress, const juce::String& name)
    {
        juce::ValueTree node (IDs::BLUETOOTH_DEVICE,
                              {{IDs::name, name}, {IDs::address, deviceAddress}, {IDs::is_connected, false}});
        adapterTree.appendChild (node, nullptr);
        machine.process_event (fsm::events::child_added{adapterTree, node});
        return node;
    }

    void change (juce::ValueTree node, const juce::Identifier& property, const juce::var& value)
    {
        node.setProperty (property, value, nullptr);
        machine.process_event (fsm::events::property_changed{node, property});
    }

    juce::ValueTree adapterTree{IDs::BLUETOOTH_ADAPTER};
    juce::String address{"0f-0e-0d-0c-0b-0a"};
    RecordingTransport transport;
    fsm::logger trace;
    SwitchMachine machine{adapterTree, address, transport, trace};
};
} // namespace

TEST_F (SwitchMachineTest, ConnectsTheTargetByAdvertisementAndChoosesItsRoad)
{
    struct Case
    {
        const char* name;
        const char* deviceName;
        bool bootloaderRoad;
    };

    for (const auto& c : {Case{"application", "Yuvo", false}, Case{"bootloader", "DfuTarg", true},
                          Case{"bootloader name in other case", "dfutarg", false}})
    {
        SCOPED_TRACE (c.name);
        adapterTree.removeAllChildren (nullptr);
        SwitchMachine fresh{adapterTree, address, transport, trace};
        auto node =
            juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::name, c.deviceName}, {IDs::address, address}});
        adapterTree.appendChild (node, nullptr);
        fresh.process_event (fsm::events::start_update{});

        node.setProperty (IDs::rssi, -50, nullptr);
        fresh.process_event (fsm::events::property_changed{node, IDs::rssi});
        EXPECT_TRUE (fresh.in_state<Switch::starting>());

        node.setProperty (IDs::last_seen, 1, nullptr);
        fresh.process_event (fsm::events::property_changed{node, IDs::last_seen});
        EXPECT_TRUE (fresh.in_state<Switch::connecting>());

        node.setProperty (IDs::is_connected, true, nullptr);
        fresh.process_event (fsm::events::property_changed{node, IDs::is_connected});
        EXPECT_EQ (fresh.in_state<Switch::bl_discovering_services>(), c.bootloaderRoad);
        EXPECT_EQ (fresh.in_state<Switch::discovering_services>(), !c.bootloaderRoad);
    }
}

// A bootloader the adapter already lists is taken at its next advertisement, not only a new node.
TEST_F (SwitchMachineTest, WaitingForTheBootloaderTakesAKnownBootloaderNode)
{
    const auto stale = addDevice ("10-0e-0d-0c-0b-0a", "DfuTarg");
    machine.process_event (fsm::events::start_update{});
    auto node = addDevice (address, "Yuvo");
    change (node, IDs::is_connected, true);
    ASSERT_TRUE (machine.in_state<Switch::discovering_services>());

    juce::ValueTree service (IDs::SERVICE, {{IDs::uuid, "0000FE59-0000-1000-8000-00805F9B34FB"}});
    node.appendChild (service, nullptr);
    machine.process_event (fsm::events::child_added{node, service});
    juce::ValueTree characteristic (IDs::CHARACTERISTIC,
                                    {{IDs::uuid, "8ec90003-f315-4f60-9fb8-838830daea50"}});
    service.appendChild (characteristic, nullptr);
    machine.process_event (fsm::events::child_added{service, characteristic});
    ASSERT_TRUE (machine.in_state<Switch::enabling_bl_notifications>());
    juce::ValueTree enabled (IDs::NOTIFICATIONS_ARE_ENABLED);
    machine.process_event (fsm::events::child_added{characteristic, enabled});
    ASSERT_TRUE (machine.in_state<Switch::requesting_switch_bl>());
    ASSERT_EQ (transport.writes.size(), 1u);
    EXPECT_EQ (transport.writes[0].channel, 'b');
    EXPECT_EQ (transport.writes[0].bytes, Bytes{0x01});

    machine.process_event (fsm::events::dfu_response{firmware_test::parseResponse ({0x20, 0x01, 0x01})});
    ASSERT_TRUE (machine.in_state<Switch::waiting_to_reconnect_dfu>());

    change (stale, IDs::rssi, -40);
    EXPECT_TRUE (machine.in_state<Switch::waiting_to_reconnect_dfu>());
    change (stale, IDs::last_seen, 2);
    EXPECT_TRUE (machine.in_state<Switch::connecting_dfu>());
}
