#include "firmware/FirmwareUpdater.h"

#include "core/ByteReader.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/Log.h"
#include "core/TreeHelpers.h"

namespace
{
namespace Text
{
    const char* const notFound =
        "The controller was not found. Make sure it is switched on and within reach.";
    const char* const bootloaderNotFound = "The controller did not come back in its update mode.";
    const char* const lostWhilePreparing =
        "The connection to the controller was lost while preparing the update.";
    const char* const lostDuringTransfer =
        "The connection to the controller was lost during the update. Close this window: the update will be "
        "offered again and continue where it stopped.";
    const char* const refusedSwitch = "The controller refused to switch to its update mode (code {}).";
    const char* const errorAnswer = "The controller reported error {} during the update.";
    const char* const extendedErrorAnswer = "The controller reported extended error {} during the update.";
    const char* const verificationFailed = "The controller could not verify the new firmware.";
    const char* const stoppedAnswering = "The controller stopped answering.";
    const char* const damaged = "The firmware kept arriving damaged at the controller.";
    const char* const unusableValues = "The controller reported values the update cannot use.";
    const char* const noProgress = "The update made no progress: the controller did not take the firmware.";
    const char* const linkRefused =
        "The Bluetooth link refused the writes to the controller. Close this window: the update will be "
        "offered again and continue where it stopped.";
} // namespace Text

juce::String hexByte (std::uint8_t value)
{
    return "0x" + juce::String::toHexString (value).paddedLeft ('0', 2).toUpperCase();
}

gsl::span<const std::uint8_t> viewOf (const juce::MemoryBlock& block)
{
    return {static_cast<const std::uint8_t*> (block.getData()), block.getSize()};
}
} // namespace

//==============================================================================
void FirmwareUpdater::BleTransport::write (const juce::Uuid& characteristic,
                                           gsl::span<const std::uint8_t> bytes, bool withResponse)
{
    if (characteristic == controlPoint)
        requestsOnTheWay.emplace_back (bytes.begin(), bytes.end());

    BleAdapter::writeCharacteristic (*device, *adapter, characteristic, gsl::as_bytes (bytes), withResponse);
}

void FirmwareUpdater::BleTransport::writeControlPointByte (std::uint8_t opcode)
{
    const std::uint8_t bytes[] = {opcode};
    write (controlPoint, bytes, true);
}

void FirmwareUpdater::BleTransport::writeControlPointBytes (std::uint8_t opcode, std::uint8_t parameter)
{
    const std::uint8_t bytes[] = {opcode, parameter};
    write (controlPoint, bytes, true);
}

void FirmwareUpdater::BleTransport::writeControlPoint (gsl::span<const std::uint8_t> request)
{
    write (controlPoint, request, true);
}

void FirmwareUpdater::BleTransport::writePacket (gsl::span<const std::uint8_t> bytes)
{
    write (packet, bytes, false);
}

void FirmwareUpdater::BleTransport::writeButtonlessByte (std::uint8_t opcode)
{
    const std::uint8_t bytes[] = {opcode};
    write (buttonless, bytes, true);
}

//==============================================================================
FirmwareUpdater::FirmwareUpdater (BleAdapter& adapterToUse, juce::String addressToUpdate,
                                  juce::MemoryBlock initPacketToSend, juce::MemoryBlock firmwareToSend)
    : callbacks{[this] (const juce::Uuid&, gsl::span<const std::byte> bytes) { handleNotification (bytes); },
                [this] (const juce::Uuid& characteristic, bool success)
                {
                    if (characteristic == transport.controlPoint)
                        requestDone (success);
                    else if (!success && characteristic == transport.packet)
                        packetRefused();
                }}
    , adapter (&adapterToUse)
    , address (std::move (addressToUpdate))
    , initPacket (std::move (initPacketToSend))
    , firmware (std::move (firmwareToSend))
    , state (IDs::FIRMWARE_UPDATE, {{IDs::prn_value, 10},
                                    {IDs::packet_size, 20},
                                    {IDs::firmware_size, static_cast<int> (firmware.getSize())},
                                    {IDs::init_packet_size, static_cast<int> (initPacket.getSize())}})
    , transport{adapter, &device}
    , images{viewOf (initPacket), viewOf (firmware)}
    , switchMachine (adapter->state, address, transport, std::as_const (trace))
    , transferMachine (state, transport, std::as_const (images), burst, std::as_const (trace))
{
    adapter->state.addListener (this);
    state.addListener (this);
    lastProgress = adapter->clock().getMillisecondCounter();
    scheduleTick();
    logMessage ("Firmware update for device: {}", address);
}

FirmwareUpdater::~FirmwareUpdater()
{
    adapter->state.removeListener (this);
    state.removeListener (this);
    adapter->disconnect (device);
}

//==============================================================================
juce::ValueTree FirmwareUpdater::parseResponse (gsl::span<const std::byte> bytes)
{
    Yuvo::ByteReader reader (bytes);
    const auto code = reader.u8();
    const auto opcode = static_cast<int> (reader.u8());
    const auto result = static_cast<int> (reader.u8());

    if (!reader.ok())
    {
        logMessage ("Firmware update: short notification of {} bytes dropped", bytes.size());
        return {};
    }

    if (code == static_cast<std::uint8_t> (DfuButtonlessOpcode::ButtonlessResponse))
        return juce::ValueTree (IDs::DFU_RESPONSE, {{IDs::opcode, opcode}, {IDs::result, result}});

    if (code != static_cast<std::uint8_t> (DfuOpcode::Response))
        return {};

    // Every result code is kept: the updater reports the ones no step expects.
    juce::ValueTree response (IDs::RESPONSE, {{IDs::opcode, opcode}, {IDs::result, result}});
    const auto readField = [&] (const juce::Identifier& property)
    { response.setProperty (property, static_cast<int> (reader.u32()), nullptr); };

    if (result == static_cast<int> (DfuResult::Success))
    {
        if (opcode == static_cast<int> (DfuOpcode::CalculateChecksum))
        {
            readField (IDs::offset);
            readField (IDs::checksum);
        }
        else if (opcode == static_cast<int> (DfuOpcode::Select))
        {
            readField (IDs::object_size);
            readField (IDs::offset);
            readField (IDs::checksum);
        }
    }
    else if (result == static_cast<int> (DfuResult::ExtendedError))
    {
        response.setProperty (IDs::extended_error, static_cast<int> (reader.u8()), nullptr);
    }

    if (!reader.ok())
    {
        logMessage ("Firmware update: short notification of {} bytes dropped", bytes.size());
        return {};
    }

    return response;
}

//==============================================================================
void FirmwareUpdater::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (stopped)
        return;

    if (child.hasType (IDs::CONNECT))
    {
        transport.requestsOnTheWay.clear();
        address = parent[IDs::address].toString();
        device = adapter->connect (parent, callbacks);
    }
    else if (child.hasType (IDs::START_UPDATE) && switchMachine.process_event (fsm::events::start_update{}))
    {
        noteProgress();
    }

    if (switchMachine.process_event (fsm::events::child_added{parent, child}))
        noteProgress();
}

void FirmwareUpdater::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (stopped)
        return;

    if (child.hasType (IDs::BLUETOOTH_DEVICE) && child[IDs::address].toString() == address)
    {
        device = {};

        if (isTransferRunning())
            return fail (Text::lostDuringTransfer);

        if (isPreparing())
            return fail (Text::lostWhilePreparing);
    }

    if (switchMachine.process_event (fsm::events::child_removed{parent, child}))
        noteProgress();
}

void FirmwareUpdater::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (stopped)
        return;

    if (switchMachine.process_event (fsm::events::property_changed{tree, property}))
        noteProgress();

    if (!tree.hasType (IDs::BLUETOOTH_DEVICE))
        return;

    if (property == IDs::is_connected && static_cast<bool> (tree[IDs::is_connected]))
        setPacketSize (BleAdapter::getMaxPdu (device));
    else if (property == IDs::max_pdu_size && tree[IDs::address].toString() == address)
        setPacketSize (static_cast<int> (tree[IDs::max_pdu_size]));
}

// A node without a session yet reports no size: the packets keep the size they had.
void FirmwareUpdater::setPacketSize (int size)
{
    if (size > 0)
        state.setProperty (IDs::packet_size, size, nullptr);
}

//==============================================================================
void FirmwareUpdater::handleNotification (gsl::span<const std::byte> bytes)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (stopped)
        return;

    const auto response = parseResponse (bytes);

    if (!response.isValid())
        return;

    const auto wasRequestingSwitch = switchMachine.in_state<Switch::requesting_switch_bl>();

    if (switchMachine.process_event (fsm::events::dfu_response{response}))
        noteProgress();

    const DfuResponse answer (response);

    if (wasRequestingSwitch && response.hasType (IDs::DFU_RESPONSE) &&
        answer.opcode() == static_cast<std::uint8_t> (DfuButtonlessOpcode::EnterBootloader) &&
        !answer.isSuccess())
        return fail (juce::String (fmt::format (fmt::runtime (Text::refusedSwitch), answer.result())));

    if (handedOver && response.hasType (IDs::RESPONSE))
        driveTransfer (response);
}

void FirmwareUpdater::driveTransfer (const juce::ValueTree& response)
{
    const DfuResponse answer (response);
    const auto selected = answer.opcode() == static_cast<std::uint8_t> (DfuOpcode::Select);

    // While a Select is awaited, the answer to another request is about an earlier step, such as a
    // checksum the link refused at first and that was written again: it does not stand for the Select's.
    if (!selected && (transferMachine.in_state<Transfer::setup_init_packet>() ||
                      transferMachine.in_state<Transfer::setup_firmware_image>()))
        return;

    if (!isUsableAnswer (answer))
        return fail (Text::unusableValues);

    // An error answer to a Select leaves nothing to build on, although the table moves on with it.
    if (!answer.isSuccess() && transferMachine.in_state<Transfer::setup_init_packet>())
        return fail (juce::String (
            fmt::format (fmt::runtime (Text::errorAnswer), hexByte (answer.result()).toStdString())));

    const auto wasWaitingForReceipt = transferMachine.in_state<Transfer::firmware_waiting_for_prn>();
    const auto wasExecuting = transferMachine.in_state<Transfer::firmware_waiting_for_execute>();
    const auto wasSendingInit = transferMachine.in_state<Transfer::init_waiting_for_prn>();
    const auto checksum = answer.opcode() == static_cast<std::uint8_t> (DfuOpcode::CalculateChecksum);

    // While a Select asked after the burst is on its way, its answer tells more than any receipt, and
    // the answer to the last one asked more than an earlier one's.
    if ((wasWaitingForReceipt || wasSendingInit) && burst.questions > 0)
    {
        if (selected)
            --burst.questions;

        if (checksum || burst.questions > 0)
            return;
    }

    // A burst the link refused part of is answered by the Select asked after the refusal, which may wait
    // for the link: a receipt or checksum about it would send the burst again at once.
    if ((wasWaitingForReceipt || wasSendingInit) && burst.refused && checksum)
        return;

    const auto burstStart = static_cast<int> (state[IDs::offset]);
    const auto refused = burst.refused;
    const auto handled = transferMachine.process_event (fsm::events::dfu_response{response});

    if (handled)
        noteProgress();

    if (transferMachine.in_state<Transfer::failed>())
        return fail (Text::verificationFailed);

    if (!handled && !answer.isSuccess())
    {
        const auto extended = answer.result() == static_cast<std::uint8_t> (DfuResult::ExtendedError);
        const auto code = extended ? answer.extended_error() : answer.result();
        return fail (juce::String (
            fmt::format (fmt::runtime (extended ? Text::extendedErrorAnswer : Text::errorAnswer),
                         hexByte (code).toStdString())));
    }

    if (!isUsableState())
        return fail (Text::unusableValues);

    countRewind (wasWaitingForReceipt || (wasExecuting && !answer.isSuccess()), wasSendingInit);

    if (!handled)
        return;

    // Only bytes beyond the burst's start are progress; an answer at or before it is none, and the
    // bootloader's own fault unless the link refused part of the burst.
    const auto aboutBurst =
        (wasWaitingForReceipt || wasSendingInit) && answer.isSuccess() && (checksum || selected);

    if (aboutBurst && answer.offset() <= burstStart)
    {
        if (!refused)
            countStall();

        return;
    }

    if (aboutBurst)
        stalls = 0;

    refusingSince.reset();
}

void FirmwareUpdater::countStall()
{
    if (++stalls >= maxStalls)
        fail (Text::noProgress);
}

// The refused packet never arrives, and the bootloader would append the ones queued behind it where it
// belonged: they are not sent. A receipt may never come, so the bootloader is asked where it stands, and
// the transfer goes on from there: at once after a first refusal, after a pause while the link goes on
// refusing.
void FirmwareUpdater::packetRefused()
{
    adapter->dropUnsentWrites (device, transport.packet);

    if (isStopped())
        return;

    burst.refused = true;
    const auto refusingAlready = refusingSince.has_value();

    if (!tryAgainAfterRefusal())
        return;

    if (!refusingAlready)
        return askUnlessAsked();

    adapter->executor().postAfter (packetRetryMs,
                                   [weak = juce::WeakReference<FirmwareUpdater> (this)]
                                   {
                                       if (weak != nullptr && !weak->isStopped())
                                           weak->askUnlessAsked();
                                   });
}

// A refused request never reached the bootloader, which waits for it as the machines wait for its
// answer: it is written again, as long as the link refuses it.
void FirmwareUpdater::requestDone (bool success)
{
    if (transport.requestsOnTheWay.empty())
        return;

    auto request = std::move (transport.requestsOnTheWay.front());
    transport.requestsOnTheWay.pop_front();

    if (success || isStopped() || request.empty() || !tryAgainAfterRefusal())
        return;

    logMessage ("Firmware update: the link refused request {}, it is written again", hexByte (request[0]));
    adapter->executor().postAfter (requestRetryMs,
                                   [weak = juce::WeakReference<FirmwareUpdater> (this), request]
                                   {
                                       if (weak != nullptr && !weak->isStopped())
                                           weak->transport.writeControlPoint (request);
                                   });
}

// A refusal is the link's: the write is tried again, unless the link has refused writes for
// linkRefusalLimitMs while the bootloader took nothing.
bool FirmwareUpdater::tryAgainAfterRefusal()
{
    const auto now = adapter->clock().getMillisecondCounter();

    if (!refusingSince.has_value())
        refusingSince = now;

    if (static_cast<int> (now - *refusingSince) < linkRefusalLimitMs)
        return true;

    fail (Text::linkRefused);
    return false;
}

// A Select asked already and not answered yet will tell.
void FirmwareUpdater::askUnlessAsked()
{
    if (burst.questions == 0)
        askWhereItStands();
}

// Select of the object being sent: a receipt never looks like its answer.
void FirmwareUpdater::askWhereItStands()
{
    const auto sendingInit = transferMachine.in_state<Transfer::init_waiting_for_prn>();

    if (!sendingInit && !transferMachine.in_state<Transfer::firmware_waiting_for_prn>())
        return;

    ++burst.questions;
    transport.writeControlPointBytes (
        static_cast<std::uint8_t> (DfuOpcode::Select),
        static_cast<std::uint8_t> (sendingInit ? DfuObjectType::Command : DfuObjectType::Data));
}

// Positions and sizes the bootloader reports must describe the image it is being sent.
bool FirmwareUpdater::isUsableAnswer (const DfuResponse& answer) const
{
    if (!answer.isSuccess())
        return true;

    const auto opcode = answer.opcode();
    const auto selecting = opcode == static_cast<std::uint8_t> (DfuOpcode::Select);

    if (!selecting && opcode != static_cast<std::uint8_t> (DfuOpcode::CalculateChecksum))
        return true;

    if (selecting && answer.object_size() <= 0)
        return false;

    const auto inFirmware = transferMachine.in_state<Transfer::setup_firmware_image>() ||
                            transferMachine.in_state<Transfer::firmware_creating_object>() ||
                            transferMachine.in_state<Transfer::firmware_waiting_for_prn>() ||
                            transferMachine.in_state<Transfer::firmware_waiting_for_execute>();
    const auto imageSize =
        static_cast<std::int64_t> (inFirmware ? images.firmware.size() : images.initPacket.size());
    return answer.offset() >= 0 && answer.offset() <= imageSize;
}

bool FirmwareUpdater::isUsableState() const
{
    if (transferMachine.in_state<Transfer::idle>() || transferMachine.in_state<Transfer::setting_prn>() ||
        transferMachine.in_state<Transfer::setup_init_packet>() || transferMachine.in_state<fsm::terminate>())
        return true;

    const auto offset = static_cast<int> (state[IDs::offset]);
    return static_cast<int> (state[IDs::object_size]) > 0 && offset >= 0 &&
           offset <= static_cast<int> (images.firmware.size());
}

void FirmwareUpdater::countRewind (bool wasSending, bool wasSendingInit)
{
    const auto confirmed = static_cast<int> (state[IDs::num_confirmed_objects]);

    if (confirmed != confirmedAtLastRewind)
    {
        confirmedAtLastRewind = confirmed;
        rewinds = 0;
    }

    const auto again = (wasSending && transferMachine.in_state<Transfer::firmware_creating_object>() &&
                        ++rewinds > maxRewinds) ||
                       (wasSendingInit && transferMachine.in_state<Transfer::init_waiting_for_create>() &&
                        ++initRewinds > maxRewinds);

    if (again)
        fail (Text::damaged);
}

//==============================================================================
bool FirmwareUpdater::isPreparing() const
{
    return switchMachine.in_state<Switch::connecting>() ||
           switchMachine.in_state<Switch::bl_discovering_services>() ||
           switchMachine.in_state<Switch::discovering_services>() ||
           switchMachine.in_state<Switch::discovering_bl_details>() ||
           switchMachine.in_state<Switch::enabling_bl_notifications>() ||
           switchMachine.in_state<Switch::connecting_dfu>() ||
           switchMachine.in_state<Switch::bl_discovering_details>() ||
           switchMachine.in_state<Switch::enabling_dfu_notifications>() ||
           switchMachine.in_state<Switch::ready_to_update>();
}

bool FirmwareUpdater::isTransferRunning() const
{
    return handedOver && !transferMachine.in_state<fsm::terminate>();
}

bool FirmwareUpdater::isStopped() const
{
    return stopped || transferMachine.in_state<fsm::terminate>();
}

//==============================================================================
void FirmwareUpdater::scheduleTick()
{
    adapter->executor().postAfter (tickIntervalMs,
                                   [weak = juce::WeakReference<FirmwareUpdater> (this)]
                                   {
                                       if (weak != nullptr)
                                           weak->tick();
                                   });
}

void FirmwareUpdater::tick()
{
    if (isStopped())
        return;

    if (!handedOver && switchMachine.in_state<Switch::ready_to_update>())
    {
        handedOver = true;
        noteProgress();

        if (transferMachine.process_event (fsm::events::start_update{}))
            noteProgress();
    }

    checkDeadline();

    if (!isStopped())
        scheduleTick();
}

void FirmwareUpdater::noteProgress()
{
    lastProgress = adapter->clock().getMillisecondCounter();
    resyncSent = false;
}

void FirmwareUpdater::checkDeadline()
{
    // Before START_UPDATE the updater waits for the user.
    if (switchMachine.in_state<Switch::idle>())
    {
        noteProgress();
        return;
    }

    const auto finding = switchMachine.in_state<Switch::starting>() ||
                         switchMachine.in_state<Switch::waiting_to_reconnect_dfu>();
    const auto limit = finding ? findTimeoutMs : stepTimeoutMs;
    const auto now = adapter->clock().getMillisecondCounter();

    if (static_cast<int> (now - lastProgress) < limit)
        return;

    // A receipt that does not come: ask once where the bootloader stands; its answer drives the
    // transfer on.
    const auto waitingForReceipt = transferMachine.in_state<Transfer::firmware_waiting_for_prn>() ||
                                   transferMachine.in_state<Transfer::init_waiting_for_prn>();

    if (waitingForReceipt && !resyncSent)
    {
        lastProgress = now;
        resyncSent = true;
        askWhereItStands();
        return;
    }

    if (switchMachine.in_state<Switch::starting>())
        fail (Text::notFound);
    else if (switchMachine.in_state<Switch::waiting_to_reconnect_dfu>())
        fail (Text::bootloaderNotFound);
    else
        fail (Text::stoppedAnswering);
}

//==============================================================================
void FirmwareUpdater::fail (const juce::String& text)
{
    if (isStopped())
        return;

    stopped = true;
    state.setProperty (IDs::error, text, nullptr);
    logMessage ("Firmware update failed: {}", text);

    juce::ValueTree pulse (IDs::UPDATE_FAILED, {{IDs::error, text}});
    state.appendChild (pulse, nullptr);
    state.removeChild (pulse, nullptr);
}
