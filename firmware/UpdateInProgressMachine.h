#pragma once

#include "core/IdentifiersFirmware.h"
#include "core/TreeHelpers.h"
#include "firmware/DfuProtocol.h"
#include "firmware/PacketSender.h"
#include "fsm/Events.h"
#include "fsm/Logger.h"
#include "fsm/Rows.h"

#include <algorithm>
#include <optional>

namespace fsm
{
// Transfers the init packet as one command object and the firmware image object by object, paced by
// the bootloader's packet receipts and checked against its CRC-32 answers; resumes what the bootloader
// still holds and goes back to the first object not yet executed when a checksum does not match.
// Dependencies: the FIRMWARE_UPDATE tree, the transport and the two images. Every next step is driven
// by the bootloader's answer: the machine never advances the offset itself.
template <typename Transport>
struct update_in_progress
{
    using logger = fsm::logger;

    struct idle
    {
    };
    struct setting_prn
    {
    };
    struct setup_init_packet
    {
    };
    struct init_waiting_for_execute
    {
    };
    struct init_waiting_for_create
    {
    };
    struct init_waiting_for_prn
    {
    };
    struct setup_firmware_image
    {
    };
    struct firmware_creating_object
    {
    };
    struct firmware_waiting_for_execute
    {
    };
    struct firmware_waiting_for_prn
    {
    };
    struct failed
    {
    };

    static std::int64_t stored (const juce::ValueTree& state, const juce::Identifier& property)
    {
        return static_cast<int> (state[property]);
    }

    static std::int64_t imageSize (gsl::span<const std::uint8_t> image)
    {
        return static_cast<std::int64_t> (image.size());
    }

    static void copyResponseValue (juce::ValueTree& state, const events::dfu_response& event,
                                   const juce::Identifier& property)
    {
        state.setProperty (property, static_cast<int> (event.response.getProperty (property, 0)), nullptr);
    }

    // A burst, followed by Calculate checksum once it has sent the object's last byte; what it sent is
    // kept for the answers that follow. The bootloader counts every packet that reaches it and sends a
    // receipt at every prn_value-th: the packets of the last burst before where it now stands counted
    // on from what it had counted then, and a burst that makes the count up is answered at its end,
    // also after a burst that was cut short.
    static void sendBurst (Transport& transport, const juce::ValueTree& state,
                           gsl::span<const std::uint8_t> image, SentBurst& burst)
    {
        const auto offset = stored (state, IDs::offset);
        const auto perReceipt = stored (state, IDs::prn_value);

        if (perReceipt > 0 && burst.packetSize > 0 && offset >= burst.start && offset <= burst.end)
        {
            const auto arrived = (offset - burst.start + burst.packetSize - 1) / burst.packetSize;
            burst.counted = static_cast<int> ((burst.counted + arrived) % perReceipt);
        }
        else
        {
            burst.counted = 0;
        }

        std::optional<int> untilReceipt;
        if (perReceipt > 0)
            untilReceipt = static_cast<int> (perReceipt - burst.counted);

        const auto rest = send_packets (transport, state, image, untilReceipt);

        if (!rest.has_value())
            return;

        burst.start = offset;
        burst.end = rest->data() - image.data();
        burst.packetSize = static_cast<int> (state[IDs::packet_size]);
        burst.refused = false;

        if (rest->empty())
            transport.writeControlPointByte (static_cast<std::uint8_t> (DfuOpcode::CalculateChecksum));
    }

    static auto is_response_to (DfuOpcode opcode)
    {
        return guard (
            [opcode] (const events::dfu_response& event)
            { return DfuResponse (event.response).opcode() == static_cast<std::uint8_t> (opcode); });
    }

    static auto is_extended_error (DfuExtendedError code)
    {
        return guard (
            [code] (const events::dfu_response& event)
            {
                const DfuResponse response (event.response);
                return response.result() == static_cast<std::uint8_t> (DfuResult::ExtendedError) &&
                       response.extended_error() == static_cast<std::uint8_t> (code);
            });
    }

    auto table() const
    {
        using namespace fsm::events;

        const auto is_success =
            guard ([] (const dfu_response& event) { return DfuResponse (event.response).isSuccess(); });
        const auto init_fully_sent =
            guard ([] (const dfu_response& event, const FirmwareImages& images)
                   { return DfuResponse (event.response).offset() == imageSize (images.initPacket); });
        const auto init_crc_matches = guard (
            [] (const dfu_response& event, const FirmwareImages& images)
            {
                const DfuResponse response (event.response);
                return images.initPacketCrc.matches (images.initPacket, response.offset(),
                                                     response.checksum());
            });
        // The whole image held but its last object not executed counts too: the bootloader keeps its
        // executed objects, so starting again from byte 0 would send bytes it places elsewhere.
        const auto firmware_partially_sent = guard (
            [] (const dfu_response& event, const FirmwareImages& images)
            {
                const auto offset = DfuResponse (event.response).offset();
                return offset > 0 && offset <= imageSize (images.firmware);
            });
        const auto firmware_crc_matches = guard (
            [] (const dfu_response& event, const FirmwareImages& images)
            {
                const DfuResponse response (event.response);
                return images.firmwareCrc.matches (images.firmware, response.offset(), response.checksum());
            });
        // The Select answer carries the data objects' size, which the tree does not hold yet.
        const auto selected_object_complete = guard (
            [] (const dfu_response& event, const FirmwareImages& images)
            {
                const DfuResponse response (event.response);
                const auto size = response.object_size();
                return (size > 0 && response.offset() % size == 0) ||
                       response.offset() == imageSize (images.firmware);
            });
        const auto object_complete = guard (
            [] (const dfu_response& event, const juce::ValueTree& state, const FirmwareImages& images)
            {
                const auto offset = DfuResponse (event.response).offset();
                const auto size = stored (state, IDs::object_size);
                return (size > 0 && offset % size == 0) || offset == imageSize (images.firmware);
            });
        // An answer that reports every byte of the last burst: a receipt, the checksum asked after the
        // object's last byte or the answer to a Select asked since.
        const auto burst_arrived = guard (
            [] (const dfu_response& event, const SentBurst& burst)
            {
                const DfuResponse response (event.response);
                const auto opcode = response.opcode();
                return response.isSuccess() && response.offset() == burst.end &&
                       (opcode == static_cast<std::uint8_t> (DfuOpcode::CalculateChecksum) ||
                        opcode == static_cast<std::uint8_t> (DfuOpcode::Select));
            });
        // The answer to a Select asked since the last burst that reports only part of it, or none: the
        // rest was lost or refused on the way, and nothing of it follows, since the Select went behind
        // it. It goes again from where the bootloader stands.
        const auto burst_cut_short = guard (
            [] (const dfu_response& event, const SentBurst& burst)
            {
                const DfuResponse response (event.response);
                return response.isSuccess() &&
                       response.opcode() == static_cast<std::uint8_t> (DfuOpcode::Select) &&
                       response.offset() >= burst.start && response.offset() < burst.end;
            });
        const auto is_not_permitted = guard (
            [] (const dfu_response& event)
            {
                return DfuResponse (event.response).result() ==
                       static_cast<std::uint8_t> (DfuResult::OperationNotPermitted);
            });
        const auto firmware_fully_sent =
            guard ([] (const juce::ValueTree& state, const FirmwareImages& images)
                   { return stored (state, IDs::offset) == imageSize (images.firmware); });

        const auto on_idle_entry = [] {};
        const auto set_prn = [] (Transport& transport, juce::ValueTree& state)
        {
            const auto packetsPerReceipt =
                std::clamp<std::int64_t> (stored (state, IDs::prn_value), 0, 0xFFFF);
            transport.writeControlPoint (Dfu::setPrnRequest (static_cast<std::uint16_t> (packetsPerReceipt)));
        };
        const auto select_command_object = [] (Transport& transport)
        {
            transport.writeControlPointBytes (static_cast<std::uint8_t> (DfuOpcode::Select),
                                              static_cast<std::uint8_t> (DfuObjectType::Command));
        };
        const auto select_data_object = [] (Transport& transport)
        {
            transport.writeControlPointBytes (static_cast<std::uint8_t> (DfuOpcode::Select),
                                              static_cast<std::uint8_t> (DfuObjectType::Data));
        };
        const auto create_command_object = [] (Transport& transport, const FirmwareImages& images)
        {
            transport.writeControlPoint (Dfu::createRequest (
                DfuObjectType::Command, static_cast<std::uint32_t> (images.initPacket.size())));
        };
        // Writes nothing when the tree cannot describe an object of this image; the owner stops then.
        const auto create_data_object =
            [] (Transport& transport, juce::ValueTree& state, const FirmwareImages& images)
        {
            const auto offset = stored (state, IDs::offset);
            const auto size = stored (state, IDs::object_size);
            const auto length = imageSize (images.firmware) - offset;

            if (size <= 0 || offset < 0 || length < 0)
                return;

            transport.writeControlPoint (Dfu::createRequest (
                DfuObjectType::Data, static_cast<std::uint32_t> (std::min (length, size))));
        };
        const auto execute = [] (Transport& transport)
        { transport.writeControlPointByte (static_cast<std::uint8_t> (DfuOpcode::Execute)); };
        const auto send_init_packet =
            [] (Transport& transport, juce::ValueTree& state, const FirmwareImages& images, SentBurst& burst)
        { sendBurst (transport, state, images.initPacket, burst); };
        const auto send_firmware =
            [] (Transport& transport, juce::ValueTree& state, const FirmwareImages& images, SentBurst& burst)
        { sendBurst (transport, state, images.firmware, burst); };
        // Where the bootloader stands, asked so that the answer cannot be taken for a receipt.
        const auto ask_where_data_stands = [] (Transport& transport, SentBurst& burst)
        {
            ++burst.questions;
            transport.writeControlPointBytes (static_cast<std::uint8_t> (DfuOpcode::Select),
                                              static_cast<std::uint8_t> (DfuObjectType::Data));
        };
        const auto ask_where_command_stands = [] (Transport& transport, SentBurst& burst)
        {
            ++burst.questions;
            transport.writeControlPointBytes (static_cast<std::uint8_t> (DfuOpcode::Select),
                                              static_cast<std::uint8_t> (DfuObjectType::Command));
        };
        // A new object starts the bootloader's count of packets towards its receipts again.
        const auto count_from_new_object = [] (SentBurst& burst)
        {
            burst.counted = 0;
            burst.packetSize = 0;
        };
        // The command object made again is sent from its first byte.
        const auto restart_init_packet = [] (juce::ValueTree& state)
        { state.setProperty (IDs::offset, 0, nullptr); };
        const auto store_object_size = [] (juce::ValueTree& state, const dfu_response& event)
        { copyResponseValue (state, event, IDs::object_size); };
        const auto store_offset = [] (juce::ValueTree& state, const dfu_response& event)
        { copyResponseValue (state, event, IDs::offset); };
        const auto reset_progress = [] (juce::ValueTree& state)
        {
            state.setProperty (IDs::num_confirmed_objects, 0, nullptr);
            state.setProperty (IDs::offset, 0, nullptr);
        };
        // The bootloader keeps its executed objects and makes the next one at their end, whatever it
        // received after them: the transfer goes on from the last object boundary below its offset. An
        // offset on a boundary with a wrong checksum ends an object that was never executed.
        const auto resume_from_executed = [] (juce::ValueTree& state, const dfu_response& event)
        {
            const DfuResponse response (event.response);
            const auto size = response.object_size();
            const auto executed = size > 0 ? (response.offset() - 1) / size : 0;
            state.setProperty (IDs::num_confirmed_objects, static_cast<int> (executed), nullptr);
            state.setProperty (IDs::offset, static_cast<int> (executed * size), nullptr);
        };
        // A start beyond the image marks the offset unusable (-1): nothing is sent from it.
        const auto rewind_to_confirmed = [] (juce::ValueTree& state, const FirmwareImages& images)
        {
            const auto start = stored (state, IDs::num_confirmed_objects) * stored (state, IDs::object_size);
            const auto usable = start >= 0 && start <= imageSize (images.firmware);
            state.setProperty (IDs::offset, usable ? static_cast<int> (start) : -1, nullptr);
        };
        const auto confirm_objects = [] (juce::ValueTree& state)
        {
            if (const auto size = stored (state, IDs::object_size); size > 0)
                state.setProperty (IDs::num_confirmed_objects,
                                   static_cast<int> (stored (state, IDs::offset) / size), nullptr);
        };
        const auto finish_update = [] (juce::ValueTree& state)
        {
            state.setProperty (IDs::finished, true, nullptr);
            postCommandChild (state, IDs::UPDATE_FINISHED);
        };

        return make_table (
            entry<idle> (on_idle_entry), transition<idle, start_update, setting_prn> (set_prn),
            transition<setting_prn, dfu_response, setup_init_packet> (is_success),
            entry<setup_init_packet> (select_command_object),
            transition<setup_init_packet, dfu_response, init_waiting_for_execute> (
                init_fully_sent && init_crc_matches, store_object_size, execute),
            transition<setup_init_packet, dfu_response, init_waiting_for_create> (store_object_size,
                                                                                  create_command_object),
            transition<init_waiting_for_create, dfu_response, init_waiting_for_prn> (
                is_success, count_from_new_object, send_init_packet),
            transition<init_waiting_for_prn, dfu_response, init_waiting_for_execute> (
                burst_arrived && init_crc_matches && init_fully_sent, execute),
            internal<init_waiting_for_prn, dfu_response> (burst_arrived && init_crc_matches, store_offset,
                                                          send_init_packet),
            internal<init_waiting_for_prn, dfu_response> (burst_cut_short && init_crc_matches, store_offset,
                                                          send_init_packet),
            // A receipt short of the burst's end, as for the data below.
            internal<init_waiting_for_prn, dfu_response> (
                is_success && is_response_to (DfuOpcode::CalculateChecksum) && !burst_arrived,
                ask_where_command_stands),
            // Damaged, short, or an answer about an earlier burst: the command object is made again and
            // sent whole.
            transition<init_waiting_for_prn, dfu_response, init_waiting_for_create> (
                is_success &&
                    (is_response_to (DfuOpcode::CalculateChecksum) || is_response_to (DfuOpcode::Select)),
                restart_init_packet, create_command_object),
            transition<init_waiting_for_execute, dfu_response, setup_firmware_image> (
                is_response_to (DfuOpcode::Execute) && is_success),
            entry<setup_firmware_image> (select_data_object),
            transition<setup_firmware_image, dfu_response, firmware_creating_object> (
                is_success && firmware_partially_sent && !firmware_crc_matches, store_object_size,
                resume_from_executed, create_data_object),
            transition<setup_firmware_image, dfu_response, firmware_creating_object> (
                is_success && !(firmware_partially_sent && firmware_crc_matches), reset_progress,
                store_object_size, create_data_object),
            transition<setup_firmware_image, dfu_response, firmware_waiting_for_execute> (
                is_success && selected_object_complete, store_object_size, store_offset, confirm_objects,
                execute),
            transition<setup_firmware_image, dfu_response, firmware_waiting_for_prn> (
                is_success, store_object_size, store_offset, confirm_objects, send_firmware),
            transition<firmware_creating_object, dfu_response, firmware_waiting_for_prn> (
                is_response_to (DfuOpcode::Create) && is_success, rewind_to_confirmed, count_from_new_object,
                send_firmware),
            transition<firmware_waiting_for_prn, dfu_response, firmware_waiting_for_execute> (
                burst_arrived && firmware_crc_matches && object_complete, store_offset, execute),
            internal<firmware_waiting_for_prn, dfu_response> (burst_arrived && firmware_crc_matches,
                                                              store_offset, send_firmware),
            internal<firmware_waiting_for_prn, dfu_response> (burst_cut_short && firmware_crc_matches,
                                                              store_offset, send_firmware),
            // A receipt short of the burst's end is about lost packets or about an earlier burst: sending
            // from its offset could put bytes behind others still on their way, past the object's end.
            // The answer to a Select tells.
            internal<firmware_waiting_for_prn, dfu_response> (
                is_success && is_response_to (DfuOpcode::CalculateChecksum) && !burst_arrived,
                ask_where_data_stands),
            // A failure, a wrong checksum or part of the burst lost: the object is made again from its
            // start.
            transition<firmware_waiting_for_prn, dfu_response, firmware_creating_object> (
                !is_success || is_response_to (DfuOpcode::CalculateChecksum) ||
                    is_response_to (DfuOpcode::Select),
                rewind_to_confirmed, create_data_object),
            transition<firmware_waiting_for_execute, dfu_response, failed> (
                is_extended_error (DfuExtendedError::VerificationFailed)),
            transition<firmware_waiting_for_execute, dfu_response, terminate> (
                is_response_to (DfuOpcode::Execute) && is_success && firmware_fully_sent, confirm_objects,
                finish_update),
            transition<firmware_waiting_for_execute, dfu_response, firmware_creating_object> (
                is_response_to (DfuOpcode::Execute) && is_success, confirm_objects, create_data_object),
            // Execute refused: the object was made but not filled before a link loss, or was executed
            // already. The object after the confirmed ones is made (again).
            transition<firmware_waiting_for_execute, dfu_response, firmware_creating_object> (
                is_response_to (DfuOpcode::Execute) && is_not_permitted, rewind_to_confirmed,
                create_data_object));
    }
};
} // namespace fsm
