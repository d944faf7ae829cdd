#pragma once

#include "fsm/Events.h"
#include "fsm/Logger.h"
#include "fsm/Machine.h"
#include "link/BankConnection.h"
#include "link/BankRequest.h"

#include <juce_data_structures/juce_data_structures.h>

#include <deque>

namespace fsm
{
struct requesting_num_presets
{
};
struct fetching_presets
{
};
struct error
{
};
struct idle
{
};
struct processing
{
};

// Downloads a controller's standalone preset bank into the device's PRESET_BANK node, then sends the
// queued changes one request at a time, each completed by the controller's echo of it. A request the
// link refuses stays first and the next tick sends it; one left unanswered is sent again and at last
// given up, so neither a full link nor a lost answer stalls the bank for good.
struct preset_bank_loader
{
    using logger = fsm::logger;
    using process_queue = unbounded_queue;

    static constexpr std::size_t bankSize = 12;
    static constexpr int ticksBeforeResend = 8;
    static constexpr int maxResends = 2;

    // The loader's working data.
    struct transfer
    {
        juce::ValueTree bank;
        std::uint8_t count = 0;
        std::deque<Yuvo::BankRequest> pending;
        Yuvo::BankRequest inProgress;
        // An answer is due: to inProgress, or in requesting_num_presets to the count query.
        bool awaitingAnswer = false;
        int ticksWaiting = 0;
        int resends = 0;
    };

    // One tick of the connection's 250 ms timer.
    struct tick
    {
    };
    // The front request of pending went out and is now in progress.
    struct sent
    {
    };
    // The answer due never came and the request was given up.
    struct request_dropped
    {
    };

    static bool isCountAnswer (const events::response& response);
    static bool answersInProgress (const transfer& data, const events::response& response);

    static void requestCount (BankConnection& connection, transfer& data);
    static void storeCount (transfer& data, const events::response& response);
    static void queueFetches (transfer& data, enqueue<events::process_pending> next,
                              enqueue<events::finish> done);
    static void sendPending (BankConnection& connection, transfer& data, enqueue<sent> wasSent);
    static void storePreset (transfer& data, const events::response& response);
    static void retryCount (BankConnection& connection, transfer& data, enqueue<request_dropped> dropped);
    static void retryRequest (BankConnection& connection, transfer& data, enqueue<request_dropped> dropped);

    auto table() const
    {
        using namespace fsm::events;

        const auto is_count_answer = guard (&preset_bank_loader::isCountAnswer);
        const auto answers_pending = guard (&preset_bank_loader::answersInProgress);
        const auto answers_fetch = guard (
            [] (const transfer& data, const response& answer)
            { return data.inProgress.kind == Yuvo::BankRequest::fetch && answersInProgress (data, answer); });
        const auto is_last_preset = guard ([] (const transfer& data, const response& answer)
                                           { return answer.payload[1] + 1 == data.count; });
        const auto has_pending = guard ([] (const transfer& data) { return !data.pending.empty(); });
        const auto next_is_fetch = guard (
            [] (const transfer& data)
            { return !data.pending.empty() && data.pending.front().kind == Yuvo::BankRequest::fetch; });
        const auto awaits_answer = guard ([] (const transfer& data) { return data.awaitingAnswer; });

        const auto request_count = &preset_bank_loader::requestCount;
        const auto store_count = &preset_bank_loader::storeCount;
        const auto queue_fetches = &preset_bank_loader::queueFetches;
        const auto send_pending = &preset_bank_loader::sendPending;
        const auto store_preset = &preset_bank_loader::storePreset;
        const auto retry_count = &preset_bank_loader::retryCount;
        const auto retry_request = &preset_bank_loader::retryRequest;
        const auto complete = [] (transfer& data) { data.awaitingAnswer = false; };

        return make_table (
            entry<requesting_num_presets> (request_count),
            transition<requesting_num_presets, response, fetching_presets> (is_count_answer, store_count,
                                                                            queue_fetches),
            internal<requesting_num_presets, tick> (awaits_answer, retry_count),
            internal<requesting_num_presets, tick> (request_count),
            transition<requesting_num_presets, request_dropped, error>(),

            internal<fetching_presets, process_pending> (next_is_fetch, send_pending),
            transition<fetching_presets, process_pending, error>(),
            internal<fetching_presets, response> (answers_fetch && is_last_preset, store_preset,
                                                  enqueue<finish>{}),
            internal<fetching_presets, response> (answers_fetch, store_preset, enqueue<process_pending>{}),
            transition<fetching_presets, finish, idle>(),
            internal<fetching_presets, tick> (awaits_answer, retry_request),
            internal<fetching_presets, tick> (enqueue<process_pending>{}),
            internal<fetching_presets, request_dropped> (next_is_fetch, enqueue<process_pending>{}),
            internal<fetching_presets, request_dropped> (enqueue<finish>{}),

            internal<idle, process_pending> (send_pending), transition<idle, sent, processing>(),
            internal<idle, tick> (has_pending, enqueue<process_pending>{}),

            internal<processing, response> (answers_pending && has_pending, complete, send_pending),
            transition<processing, response, idle> (answers_pending, complete),
            internal<processing, tick> (awaits_answer, retry_request),
            internal<processing, tick> (has_pending, send_pending), transition<processing, tick, idle>(),
            internal<processing, request_dropped> (has_pending, send_pending),
            transition<processing, request_dropped, idle>());
    }
};
} // namespace fsm
