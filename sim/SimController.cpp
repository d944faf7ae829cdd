#include "sim/SimController.h"

#include <algorithm>
#include <cstring>

namespace sim
{
const juce::Uuid SimController::controllerService{"65e9296c-8dfb-11ea-bc55-0242ac130003"};
const juce::Uuid SimController::packetCharacteristic{"65e92bb0-8dfb-11ea-bc55-0242ac130003"};
const juce::Uuid SimController::midiService{"03b80e5a-ede8-4b33-a751-6ce34ec4c700"};
const juce::Uuid SimController::midiCharacteristic{"7772e5db-3868-4112-a1a9-f2669d106bf3"};

namespace
{
    void putFloat (SimController::Bytes& out, float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));

        for (int shift = 0; shift < 32; shift += 8)
            out.push_back (static_cast<std::uint8_t> (bits >> shift));
    }

    void putName (SimController::Bytes& out, const std::string& text)
    {
        auto field = SimController::Bytes (17, 0);
        std::copy_n (text.begin(), std::min<std::size_t> (text.size(), 16), field.begin());
        out.insert (out.end(), field.begin(), field.end());
    }

    // Tap settings: 0.08, the threshold, 0.05.
    void putTapSettings (SimController::Bytes& out, float threshold)
    {
        putFloat (out, 0.08f);
        putFloat (out, threshold);
        putFloat (out, 0.05f);
    }
} // namespace

SimController::SimController (SimPeer& peerToUse)
    : SimController (peerToUse, Services{})
{
}

SimController::SimController (SimPeer& peerToUse, Services services)
    : peer (peerToUse)
{
    namespace properties = ble::CharacteristicProperties;
    peer.setAdvertisedServices ({midiService});
    peer.setAdvertisesName (true);

    if (services.controller)
        peer.addService (controllerService,
                         {{packetCharacteristic,
                           properties::write | properties::writeWithoutResponse | properties::notify}});

    if (services.midi)
        peer.addService (midiService,
                         {{midiCharacteristic, properties::writeWithoutResponse | properties::notify}});

    peer.setWriteHandler ([this] (SimPeer&, const SimPeer::Write& write) { onWrite (write); });
}

SimController::~SimController()
{
    peer.setWriteHandler ({});
}

void SimController::onWrite (const SimPeer::Write& write)
{
    if (writeObserver)
        writeObserver (write);

    if (write.characteristic != packetCharacteristic)
        return;

    for (const auto& body : reassembler.add (write.bytes))
        if (auto packetBytes = framing::packetOf (body))
            handlePacket (*packetBytes);
}

int SimController::countReceived (std::uint8_t id, std::optional<std::uint8_t> firstPayloadByte) const
{
    return static_cast<int> (std::count_if (received.begin(), received.end(),
                                            [&] (const Bytes& p)
                                            {
                                                return p.size() >= 4 && p[1] == id &&
                                                       (!firstPayloadByte.has_value() ||
                                                        (p.size() > 4 && p[4] == *firstPayloadByte));
                                            }));
}

void SimController::handlePacket (const Bytes& bytes)
{
    received.push_back (bytes);

    if (bytes.size() < 4)
        return;

    const auto id = bytes[1];
    const Bytes payload (bytes.begin() + 4, bytes.end());

    switch (id)
    {
        case 2:
            answer (2, batteryRecord());
            break;
        case 3:
            answer (3, deviceInformation());
            break;
        case 5:
            if (!payload.empty() && payload[0] == 101)
                answer (5, {101});
            break;
        case 101:
            answer (101, {});
            break;
        case 106:
            answer (106, gyroBiasRecord());
            break;
        case 113:
            storedSettings = payload;
            break;
        case 114:
            answer (114, settingsRecord());
            break;
        case 117:
            storedYuvofront = payload;
            break;
        case 118:
            answer (118, yuvofrontRecord());
            break;
        default:
            standaloneBank.handle (id, payload,
                                   [this] (std::uint8_t answerId, Bytes answerPayload)
                                   { answer (answerId, std::move (answerPayload)); });
            break;
    }
}

void SimController::answer (std::uint8_t id, Bytes payload)
{
    const auto fault = faults.count (id) != 0 ? faults[id] : AnswerFault::none;

    if (fault == AnswerFault::silent)
        return;

    if (fault == AnswerFault::late)
    {
        held.emplace_back (id, std::move (payload));
        return;
    }

    deliver (id, std::move (payload), fault);
}

void SimController::releaseHeldAnswers()
{
    auto answers = std::move (held);
    held.clear();

    for (auto& [id, payload] : answers)
        deliver (id, std::move (payload), AnswerFault::none);
}

void SimController::deliver (std::uint8_t id, Bytes payload, AnswerFault fault)
{
    if (fault == AnswerFault::wrongLength && !payload.empty())
        payload.pop_back();

    if (fault == AnswerFault::oversized)
        payload.resize (600, 0);

    auto bytes = framing::frame (packet (id, payload));

    if (fault == AnswerFault::wrongManufacturerId)
        bytes[3] ^= 0x01;

    if (fault == AnswerFault::bytesBeforeStart)
        bytes.insert (bytes.begin(), {0x01, 0x02, 0x03});

    notifyRaw (bytes);
}

SimController::Bytes SimController::packet (std::uint8_t id, const Bytes& payload)
{
    Bytes bytes{1, id, static_cast<std::uint8_t> (payload.size()),
                static_cast<std::uint8_t> (payload.size() >> 8)};
    bytes.insert (bytes.end(), payload.begin(), payload.end());
    return bytes;
}

SimController::Bytes SimController::gesturePacket (const std::vector<std::pair<std::uint8_t, float>>& pairs)
{
    Bytes payload;

    for (const auto& [key, value] : pairs)
    {
        payload.insert (payload.end(), {key, 0, 0, 0});
        putFloat (payload, value);
    }

    return packet (120, payload);
}

SimController::Bytes SimController::batteryPacket() const
{
    return packet (2, batteryRecord());
}

SimController::Bytes SimController::batteryRecord() const
{
    Bytes record (4, 0);
    putFloat (record, batteryLevel);
    record.resize (12, 0);
    return record;
}

void SimController::send (const Bytes& packetToSend)
{
    notifyRaw (framing::frame (packetToSend));
}

void SimController::sendTwoInOne (const Bytes& first, const Bytes& second)
{
    auto bytes = framing::frame (first);
    const auto more = framing::frame (second);
    bytes.insert (bytes.end(), more.begin(), more.end());
    notifyRaw (bytes);
}

void SimController::sendSplit (const Bytes& packetToSend, std::initializer_list<std::size_t> cuts)
{
    peer.notifyInPieces (packetCharacteristic, framing::frame (packetToSend), cuts);
}

void SimController::notifyRaw (const Bytes& bytes)
{
    peer.notify (packetCharacteristic, bytes);
}

SimController::Bytes SimController::deviceInformation() const
{
    Bytes record (version.begin(), version.end());
    record.resize (12, 0);
    record.insert (record.end(), macAddress.begin(), macAddress.end());
    putName (record, serialSet ? serialNumber : std::string());

    if (!serialSet)
        record[19] = 0xFF;

    return record;
}

SimController::Bytes SimController::settingsRecord() const
{
    if (!storedSettings.empty())
        return storedSettings;

    Bytes record;
    putName (record, peer.getName().toStdString());
    record.push_back (1);
    putFloat (record, 0.4f);
    putFloat (record, 0.05f);
    record.resize (record.size() + 7, 0);
    return record;
}

SimController::Bytes SimController::yuvofrontRecord() const
{
    if (!storedYuvofront.empty())
        return storedYuvofront;

    Bytes record{0, 0, 1};
    putTapSettings (record, 0.5f);
    return record;
}

SimController::Bytes SimController::gyroBiasRecord()
{
    Bytes record;

    for (const auto bias : {0.01f, -0.02f, 0.03f, 0.001f, 0.002f, -0.003f})
        putFloat (record, bias);

    record.insert (record.end(), {1, 0, 0, 0});

    for (int i = 0; i < 4; ++i)
        putFloat (record, 0.0f);

    return record;
}
} // namespace sim
