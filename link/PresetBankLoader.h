#pragma once

#include "link/PresetBankLoaderMachine.h"

#include <juce_data_structures/juce_data_structures.h>

#include <deque>

// Keeps a controller's standalone preset bank and the device's PRESET_BANK node in step: downloads
// the stored presets when made, then uploads the changes its connection queues. Runs on the message
// thread; it reaches the controller only through the connection it is given.
class PresetBankLoader
{
public:
    static constexpr std::size_t bankSize = fsm::preset_bank_loader::bankSize;

    // Sends the count query at once.
    PresetBankLoader (BankConnection& connection, juce::ValueTree bank);

    // Queues one request; a re-upload replaces an equal one still waiting. Requests for an index the
    // controller's bank cannot hold are not queued.
    void enqueue (Yuvo::BankRequest request);

    // Makes the tree the bank and queues an upload of each preset in it, without what only the
    // desktop host knows. A bank of more than 12 presets is cut to its first 12.
    void queueUploads (juce::ValueTree newBank);

    // Every controller packet that answers a query.
    void handleResponse (const fsm::events::response& response);

    // The connection's 250 ms tick: sends what waits while the loader is idle, and sends again or
    // gives up what stays unanswered.
    void tick();

    template <typename State>
    bool isIn() const noexcept
    {
        return machine.in_state<State>();
    }

    const std::deque<Yuvo::BankRequest>& getPending() const noexcept { return data.pending; }
    const Yuvo::BankRequest& getInProgress() const noexcept { return data.inProgress; }
    juce::ValueTree getBank() const { return data.bank; }

private:
    fsm::preset_bank_loader::transfer data;
    fsm::logger logger;
    fsm::machine<fsm::preset_bank_loader> machine;

    JUCE_DECLARE_NON_COPYABLE (PresetBankLoader)
};
