#include "sim/DfuTarget.h"

#include <algorithm>

namespace sim
{
namespace
{
    constexpr int advertiseIntervalMs = 100;

    constexpr std::uint8_t success = 0x01;
    constexpr std::uint8_t opcodeNotSupported = 0x02;
    constexpr std::uint8_t invalidParameter = 0x03;
    constexpr std::uint8_t insufficientResources = 0x04;
    constexpr std::uint8_t operationNotPermitted = 0x08;
    constexpr std::uint8_t verificationFailed = 0x0C;
} // namespace

const juce::Uuid DfuTarget::dfuService ("0000fe59-0000-1000-8000-00805f9b34fb");
const juce::Uuid DfuTarget::controlPoint ("8ec90001-f315-4f60-9fb8-838830daea50");
const juce::Uuid DfuTarget::packet ("8ec90002-f315-4f60-9fb8-838830daea50");
const juce::Uuid DfuTarget::buttonless ("8ec90003-f315-4f60-9fb8-838830daea50");

DfuTarget::DfuTarget (SimulatedBluetooth& radioToUse, Options optionsToUse)
    : radio (radioToUse)
    , options (std::move (optionsToUse))
{
    namespace properties = ble::CharacteristicProperties;

    applicationPeer = &radio.addPeer (options.address, options.applicationName);
    applicationPeer->setAdvertisedServices ({dfuService});
    applicationPeer->addService (dfuService, {{buttonless, properties::write | properties::indicate}});
    applicationPeer->setMaxPduSize (options.mtu);
    applicationPeer->setPresent (!options.startInBootloader);
    applicationPeer->setWriteHandler ([this] (SimPeer& peer, const SimPeer::Write& write)
                                      { handleApplicationWrite (peer, write); });

    bootloaderPeer = &radio.addPeer (options.address + 1, options.bootloaderName);
    bootloaderPeer->setAdvertisedServices ({dfuService});
    bootloaderPeer->addService (dfuService, {{controlPoint, properties::write | properties::notify},
                                             {packet, properties::writeWithoutResponse}});
    bootloaderPeer->setMaxPduSize (options.mtu);
    bootloaderPeer->setPresent (options.startInBootloader);
    bootloaderPeer->setWriteHandler ([this] (SimPeer& peer, const SimPeer::Write& write)
                                     { handleBootloaderWrite (peer, write); });
    bootloaderPeer->setWriteRefusal (
        [this] (const SimPeer::Write& write) -> std::optional<ble::CommunicationStatus>
        {
            // The link refuses a write longer than the session allows.
            const auto tooLong =
                write.bytes.size() > static_cast<std::size_t> (bootloaderPeer->getMaxPduSize() - 3);
            const auto refused = (write.characteristic == packet && faults.refusePacket &&
                                  faults.refusePacket (nextPacket (write.bytes.size()))) ||
                                 (write.characteristic == controlPoint && faults.refuseRequest &&
                                  faults.refuseRequest (write.bytes));

            if (tooLong || refused)
                return ble::CommunicationStatus::protocolError;

            return std::nullopt;
        });

    for (auto* peer : {applicationPeer, bootloaderPeer})
        subscriptions.push_back (peer->onConnectionChanged (
            [this, peer]
            {
                if (peer->isConnected())
                    takeStep (*peer, StepKind::link, {});
            }));

    advertiseAll();
}

DfuTarget::~DfuTarget()
{
    *alive = false;
}

SimPeer& DfuTarget::current()
{
    return bootloaderPeer->isPresent() ? *bootloaderPeer : *applicationPeer;
}

void DfuTarget::dropLink()
{
    current().disconnect();
}

void DfuTarget::preload (std::vector<std::uint8_t> initBytes, bool isInitExecuted,
                         std::vector<std::uint8_t> firmwareBytes, std::size_t executedBytes)
{
    init = std::move (initBytes);
    initObjectSize = static_cast<std::uint32_t> (init.size());
    initExecuted = isInitExecuted;
    data = std::move (firmwareBytes);
    executed = executedBytes;
    dataChecksum = dfu::checksum (data);
    executedChecksum =
        dfu::checksum (gsl::span<const std::uint8_t> (data).first (std::min (executed, data.size())));
    objectStart = executedBytes;
    objectSize =
        std::min<std::size_t> (options.dataObjectSize, options.expectedFirmware.size() - executedBytes);
}

//==============================================================================
void DfuTarget::advertiseAll()
{
    for (auto* peer : {applicationPeer, bootloaderPeer})
        if (peer->isPresent() && !peer->isConnected())
            radio.advertise (peer->getAddress());

    radio.getExecutor().postAfter (advertiseIntervalMs,
                                   [this, weak = std::weak_ptr<bool> (alive)]
                                   {
                                       if (!weak.expired())
                                           advertiseAll();
                                   });
}

bool DfuTarget::takeStep (SimPeer& peer, StepKind kind, const juce::Uuid& characteristic)
{
    if (!peer.isConnected())
        return false;

    if (onStep)
        onStep ({kind, ++steps, characteristic});

    return peer.isConnected();
}

void DfuTarget::send (SimPeer& peer, const juce::Uuid& characteristic, std::vector<std::uint8_t> bytes,
                      bool receipt)
{
    if (faults.silent || !takeStep (peer, StepKind::answer, characteristic))
        return;

    traffic.linkBytes += bytes.size() + 7;
    if (characteristic == controlPoint && bytes.size() >= 3 && bytes[2] != success)
        ++traffic.refusals;

    peer.notify (characteristic, bytes);

    // The notification is on its way before the link goes.
    if (characteristic == controlPoint && bytes.size() >= 2 && faults.dropAfterAnswer &&
        faults.dropAfterAnswer ({bytes[1], selectedCommand, receipt}))
        dropLink();
}

//==============================================================================
void DfuTarget::handleApplicationWrite (SimPeer& peer, const SimPeer::Write& write)
{
    if (!takeStep (peer, StepKind::write, write.characteristic))
        return;

    traffic.linkBytes += write.bytes.size() + 7 + 5;

    if (write.characteristic != buttonless || write.bytes != std::vector<std::uint8_t>{0x01})
        return;

    send (peer, buttonless, dfu::encodeButtonlessResponse (0x01, faults.switchResult));

    if (faults.switchResult != success)
        return;

    radio.getExecutor().post (
        [this, weak = std::weak_ptr<bool> (alive)]
        {
            if (weak.expired())
                return;

            applicationPeer->setPresent (false);
            bootloaderPeer->setPresent (true);
        });
}

void DfuTarget::handleBootloaderWrite (SimPeer& peer, const SimPeer::Write& write)
{
    if (!takeStep (peer, StepKind::write, write.characteristic))
        return;

    const auto withResponse = write.option == ble::WriteOption::withResponse;
    traffic.linkBytes += write.bytes.size() + 7 + (withResponse ? 5 : 0);

    if (write.characteristic == controlPoint)
        handleRequest (write.bytes);
    else if (write.characteristic == packet)
        handlePacket (write.bytes);
}

void DfuTarget::handleRequest (const std::vector<std::uint8_t>& bytes)
{
    const auto request = dfu::decodeRequest (bytes, options.requestLengths);
    auto& peer = *bootloaderPeer;

    if (!request.valid)
        return send (peer, controlPoint,
                     dfu::encodeResponse (request.opcode, request.opcode == 0 || request.opcode > 6
                                                              ? opcodeNotSupported
                                                              : invalidParameter));

    const auto command = request.objectType == 0x01;

    switch (request.opcode)
    {
        case 0x02:
            packetsPerReceipt = request.value;
            packetsSinceReceipt = 0;
            return send (peer, controlPoint, dfu::encodeResponse (0x02, success));

        case 0x06:
        {
            if (request.objectType != 0x01 && request.objectType != 0x02)
                return send (peer, controlPoint, dfu::encodeResponse (0x06, invalidParameter));

            if (faults.selectsToFail > 0)
            {
                --faults.selectsToFail;
                return send (peer, controlPoint, dfu::encodeResponse (0x06, operationNotPermitted));
            }

            selectedCommand = command;
            const auto maxSize = command ? options.commandObjectSize : options.dataObjectSize;
            const auto offset =
                command ? init.size()
                        : faults.selectDataOffset.value_or (static_cast<std::uint32_t> (data.size()));
            const auto checksum = command ? dfu::checksum (init) : dataChecksum;
            return send (peer, controlPoint,
                         dfu::encodeResponse (0x06, success,
                                              {maxSize, static_cast<std::uint32_t> (offset), checksum}));
        }

        case 0x01:
        {
            const auto maxSize = command ? options.commandObjectSize : options.dataObjectSize;

            if (request.objectType != 0x01 && request.objectType != 0x02)
                return send (peer, controlPoint, dfu::encodeResponse (0x01, invalidParameter));

            if (request.value > maxSize)
                return send (peer, controlPoint, dfu::encodeResponse (0x01, insufficientResources));

            // Data needs an executed init packet, and goes no further than the image it announced.
            if (!command && (!initExecuted || executed + request.value > options.expectedFirmware.size()))
                return send (peer, controlPoint, dfu::encodeResponse (0x01, operationNotPermitted));

            selectedCommand = command;
            packetsSinceReceipt = 0;

            if (command)
            {
                init.clear();
                initObjectSize = request.value;
                initExecuted = false;
            }
            else
            {
                // A new object replaces whatever was received after the last executed one.
                data.resize (executed);
                dataChecksum = executedChecksum;
                if (lastCreatedStart == executed)
                    ++traffic.rewinds;
                lastCreatedStart = executed;
                objectStart = executed;
                objectSize = request.value;
            }

            return send (peer, controlPoint, dfu::encodeResponse (0x01, success));
        }

        case 0x03:
            return send (peer, controlPoint, checksumAnswer (selectedCommand));

        case 0x04:
            return execute();

        default:
            return send (peer, controlPoint, dfu::encodeResponse (request.opcode, opcodeNotSupported));
    }
}

DfuTarget::Packet DfuTarget::nextPacket (std::size_t length) const
{
    if (selectedCommand)
        return {true, 0, init.size(), initObjectSize, length};

    return {false, objectStart, data.size() - objectStart, objectSize, length};
}

void DfuTarget::handlePacket (const std::vector<std::uint8_t>& sent)
{
    ++traffic.packets;
    const auto arriving = nextPacket (sent.size());

    if (faults.losePacket && faults.losePacket (arriving))
        return;

    auto bytes = sent;

    if (!bytes.empty() && faults.damagePacket && faults.damagePacket (arriving))
        bytes[0] ^= 0x01;

    // A packet longer than what is left of its object has nowhere to go: it is refused whole.
    if (arriving.held + arriving.length > arriving.objectSize)
        ++traffic.packetsPastObjectEnd;
    else if (arriving.command)
        init.insert (init.end(), bytes.begin(), bytes.end());
    else if (!faults.dataPacketsLost)
    {
        data.insert (data.end(), bytes.begin(), bytes.end());
        dataChecksum = dfu::checksum (bytes, dataChecksum);
        traffic.firmwareBytes += bytes.size();
    }

    if (packetsPerReceipt != 0 && ++packetsSinceReceipt % packetsPerReceipt == 0)
        sendReceipt();
}

void DfuTarget::sendReceipt()
{
    if (faults.receiptsToDrop > 0)
    {
        --faults.receiptsToDrop;
        return;
    }

    auto receipt = checksumAnswer (selectedCommand);

    if (faults.receiptsToDelay > 0)
    {
        --faults.receiptsToDelay;
        radio.getExecutor().postAfter (faults.receiptDelayMs,
                                       [this, receipt, weak = std::weak_ptr<bool> (alive)]
                                       {
                                           if (!weak.expired())
                                               send (*bootloaderPeer, controlPoint, receipt, true);
                                       });
        return;
    }

    send (*bootloaderPeer, controlPoint, receipt, true);
}

std::vector<std::uint8_t> DfuTarget::checksumAnswer (bool command)
{
    const auto& held = command ? init : data;
    auto checksum = command ? dfu::checksum (init) : dataChecksum;

    if (!command && faults.checksumsToCorrupt != 0 && held.size() > faults.corruptFromOffset)
    {
        if (faults.checksumsToCorrupt > 0)
            --faults.checksumsToCorrupt;
        checksum = ~checksum;
    }

    return dfu::encodeResponse (0x03, success, {static_cast<std::uint32_t> (held.size()), checksum});
}

void DfuTarget::execute()
{
    auto& peer = *bootloaderPeer;

    if (selectedCommand)
    {
        if (initObjectSize == 0 || init.size() != initObjectSize)
            return send (peer, controlPoint, dfu::encodeResponse (0x04, operationNotPermitted));

        if (faults.initVerificationFails)
            return send (peer, controlPoint, dfu::encodeExtendedError (0x04, verificationFailed));

        initExecuted = true;
        return send (peer, controlPoint, dfu::encodeResponse (0x04, success));
    }

    // Only a created object held whole is executed: not one short of its bytes, nor one executed already.
    if (!initExecuted || objectSize == 0 || data.size() != objectStart + objectSize)
        return send (peer, controlPoint, dfu::encodeResponse (0x04, operationNotPermitted));

    const auto complete = data.size() == options.expectedFirmware.size();

    if (complete && faults.firmwareVerificationFails)
        return send (peer, controlPoint, dfu::encodeExtendedError (0x04, verificationFailed));

    executed = data.size();
    executedChecksum = dataChecksum;
    objectStart = executed;
    objectSize = 0;

    if (complete)
        activate();

    send (peer, controlPoint, dfu::encodeResponse (0x04, success));
}

// The bootloader starts the new image: it leaves, and the application comes back.
void DfuTarget::activate()
{
    activated = true;
    activatedImage = data;

    radio.getExecutor().post (
        [this, weak = std::weak_ptr<bool> (alive)]
        {
            if (weak.expired())
                return;

            init.clear();
            initObjectSize = 0;
            initExecuted = false;
            data.clear();
            dataChecksum = executedChecksum = 0;
            executed = objectStart = objectSize = 0;
            lastCreatedStart.reset();
            bootloaderPeer->setPresent (false);
            applicationPeer->setPresent (true);
        });
}

//==============================================================================
juce::StringArray DfuTarget::checkInvariants() const
{
    juce::StringArray broken;
    const auto& expected = options.expectedFirmware;

    if (init.size() > initObjectSize)
        broken.add ("init packet longer than its object");

    if (objectSize != 0 && data.size() > objectStart + objectSize)
        broken.add ("data beyond the current object");

    if (executed > data.size())
        broken.add ("executed beyond what is held");

    if (traffic.packetsPastObjectEnd > 0)
        broken.add ("a packet went past the end of its object");

    if (executed > expected.size() ||
        !std::equal (data.begin(),
                     data.begin() + static_cast<std::ptrdiff_t> (std::min (executed, data.size())),
                     expected.begin()))
        broken.add ("an executed object differs from the image");

    if (activated && activatedImage != expected)
        broken.add ("the activated image differs from the image");

    return broken;
}
} // namespace sim
