#include "link/PresetBankLoaderMachine.h"

#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/PresetCodec.h"
#include "core/YuvoPacking.h"
#include "link/MessageIds.h"
#include "link/PacketBuilders.h"

namespace fsm
{
namespace
{
    using transfer = preset_bank_loader::transfer;
    using Packet = std::optional<std::vector<std::uint8_t>>;

    std::string describe (const Yuvo::BankRequest& request)
    {
        return fmt::format ("{{{}, {}, {}}}", request.kind, request.index, request.value);
    }

    // Nothing, with a log line, for an upload whose preset is not in the bank (any more).
    Packet buildRequest (const juce::ValueTree& bank, const Yuvo::BankRequest& request)
    {
        if (!request.carriesPreset())
            return Yuvo::Packets::bankRequest (request, nullptr);

        const auto preset = bank.getChild (request.index);

        if (!preset.hasType (IDs::PRESET))
        {
            logMessage ("Standalone bank request {} dropped: the bank has no preset {}", describe (request),
                        request.index);
            return std::nullopt;
        }

        const auto record = convertPresetToStandalonePreset (preset);
        return Yuvo::Packets::bankRequest (request, &record);
    }

    bool sendCountQuery (BankConnection& connection)
    {
        return connection.sendBankPacket (Yuvo::Packets::query (Yuvo::MessageId::standalonePresetCount));
    }

    void startWaiting (transfer& data, bool sent)
    {
        data.awaitingAnswer = sent;
        data.ticksWaiting = 0;
        data.resends = 0;
    }

    // Counts a tick without the answer; sends again after ticksBeforeResend, and gives up once the
    // resends are used. A resend the link refuses is tried on the next tick.
    template <typename Resend>
    void waitOrResend (transfer& data, const std::string& what, Resend resend,
                       enqueue<preset_bank_loader::request_dropped> dropped)
    {
        if (++data.ticksWaiting < preset_bank_loader::ticksBeforeResend)
            return;

        if (data.resends < preset_bank_loader::maxResends)
        {
            if (const auto outcome = resend(); outcome.has_value())
            {
                if (*outcome)
                {
                    ++data.resends;
                    data.ticksWaiting = 0;
                }

                return;
            }
        }
        else
        {
            logMessage ("No answer from the controller to {} after {} tries; given up", what,
                        preset_bank_loader::maxResends + 1);
        }

        data.awaitingAnswer = false;
        dropped();
    }
} // namespace

bool preset_bank_loader::isCountAnswer (const events::response& response)
{
    return response.header[1] == Yuvo::MessageId::standalonePresetCount && !response.payload.empty();
}

bool preset_bank_loader::answersInProgress (const transfer& data, const events::response& response)
{
    if (!data.awaitingAnswer || response.header[1] != Yuvo::MessageId::standaloneBank ||
        response.payload.size() < Yuvo::BankRequest::size)
        return false;

    return Yuvo::BankRequest{response.payload[0], response.payload[1], response.payload[2]} ==
           data.inProgress;
}

void preset_bank_loader::requestCount (BankConnection& connection, transfer& data)
{
    startWaiting (data, sendCountQuery (connection));
}

void preset_bank_loader::storeCount (transfer& data, const events::response& response)
{
    data.count = response.payload[0];
    data.awaitingAnswer = false;
    logMessage ("Number of standalone presets: {}", data.count);

    // The bank has twelve places; fetching more would keep the user's edits waiting behind them.
    if (data.count > bankSize)
    {
        logMessage (
            "The controller reported more standalone presets than its bank holds; fetching the first {}",
            bankSize);
        data.count = static_cast<std::uint8_t> (bankSize);
    }
}

void preset_bank_loader::queueFetches (transfer& data, enqueue<events::process_pending> next,
                                       enqueue<events::finish> done)
{
    // An empty controller bank has nothing to fetch, and uploads to it must still be possible.
    if (data.count == 0)
    {
        done();
        return;
    }

    // In front of the requests queued while the count was awaited, which need the download first.
    for (int i = data.count - 1; i >= 0; --i)
        data.pending.push_front ({Yuvo::BankRequest::fetch, static_cast<std::uint8_t> (i), 0});

    next();
}

void preset_bank_loader::sendPending (BankConnection& connection, transfer& data, enqueue<sent> wasSent)
{
    while (!data.pending.empty())
    {
        const auto request = data.pending.front();
        auto packet = buildRequest (data.bank, request);

        if (!packet.has_value())
        {
            data.pending.pop_front();
            continue;
        }

        // Refused by a full link: the request stays first for the next tick.
        if (!connection.sendBankPacket (std::move (*packet)))
            return;

        data.pending.pop_front();
        data.inProgress = request;
        startWaiting (data, true);
        wasSent();
        return;
    }
}

void preset_bank_loader::storePreset (transfer& data, const events::response& response)
{
    data.awaitingAnswer = false;
    const auto index = response.payload[1];
    Yuvo::ByteReader in (response.payload.subspan (Yuvo::BankRequest::size));

    if (const auto record = Yuvo::decodeStandalonePreset (in))
        data.bank.addChild (valueTreeFromStandalonePreset (*record), index, nullptr);
    else
        logMessage ("Standalone preset {} from the controller could not be read; left out", index);
}

void preset_bank_loader::retryCount (BankConnection& connection, transfer& data,
                                     enqueue<request_dropped> dropped)
{
    waitOrResend (
        data, "the standalone preset count query",
        [&] { return std::optional<bool> (sendCountQuery (connection)); }, dropped);
}

void preset_bank_loader::retryRequest (BankConnection& connection, transfer& data,
                                       enqueue<request_dropped> dropped)
{
    waitOrResend (
        data, "standalone bank request " + describe (data.inProgress),
        [&]() -> std::optional<bool>
        {
            auto packet = buildRequest (data.bank, data.inProgress);

            if (!packet.has_value())
                return std::nullopt;

            return connection.sendBankPacket (std::move (*packet));
        },
        dropped);
}
} // namespace fsm
