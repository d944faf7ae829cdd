#include "link/PresetBankLoader.h"

#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/PresetCodec.h"

#include <algorithm>

namespace
{
fsm::preset_bank_loader::transfer startingWith (juce::ValueTree bank)
{
    fsm::preset_bank_loader::transfer data;
    data.bank = std::move (bank);
    return data;
}

bool fitsTheBank (const Yuvo::BankRequest& request)
{
    switch (request.kind)
    {
        case Yuvo::BankRequest::moved:
            return request.index < PresetBankLoader::bankSize && request.value < PresetBankLoader::bankSize;
        case Yuvo::BankRequest::bankRemoved:
            return true;
        default:
            return request.index < PresetBankLoader::bankSize;
    }
}
} // namespace

PresetBankLoader::PresetBankLoader (BankConnection& connection, juce::ValueTree bank)
    : data (startingWith (std::move (bank)))
    , machine (connection, data, logger)
{
}

void PresetBankLoader::enqueue (Yuvo::BankRequest request)
{
    if (!fitsTheBank (request))
    {
        logMessage (
            "Standalone bank request {{{}, {}, {}}} not sent: the controller keeps at most {} presets",
            request.kind, request.index, request.value, bankSize);
        return;
    }

    auto& pending = data.pending;

    if (request.kind == Yuvo::BankRequest::uploadAgain)
        if (const auto same = std::find (pending.begin(), pending.end(), request); same != pending.end())
            pending.erase (same);

    pending.push_back (request);
}

void PresetBankLoader::queueUploads (juce::ValueTree newBank)
{
    const auto presets = newBank.getNumChildren();

    if (presets > static_cast<int> (bankSize))
    {
        logMessage ("Standalone bank holds {} presets; the last {} are left out", presets,
                    presets - static_cast<int> (bankSize));

        while (newBank.getNumChildren() > static_cast<int> (bankSize))
            newBank.removeChild (newBank.getNumChildren() - 1, nullptr);
    }

    data.bank = newBank;

    for (int index = 0; index < newBank.getNumChildren(); ++index)
    {
        auto preset = newBank.getChild (index);

        if (!preset.hasType (IDs::PRESET))
            continue;

        stripHostProperties (preset);
        enqueue ({Yuvo::BankRequest::upload, static_cast<std::uint8_t> (index), 0});
    }
}

void PresetBankLoader::handleResponse (const fsm::events::response& response)
{
    machine.process_event (response);
}

void PresetBankLoader::tick()
{
    machine.process_event (fsm::preset_bank_loader::tick{});
}
