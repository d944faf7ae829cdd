#pragma once

#include "core/Log.h"
#include "link/BleText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

// Small helpers shared by the parts of the adapter.
namespace BleAdapterSupport
{
// Wraps a handler so that it does nothing once its owner is gone.
template <typename Owner, typename Function>
auto whileAlive (Owner* owner, Function function)
{
    return
        [weak = juce::WeakReference<Owner> (owner), function = std::move (function)] (auto&&... args) mutable
    {
        if (auto* self = weak.get())
            function (*self, std::forward<decltype (args)> (args)...);
    };
}

inline int toPayloadSize (int maxPduSize)
{
    // The ATT header takes three bytes of every PDU.
    return std::max (0, maxPduSize - 3);
}

template <typename Value>
void logCommunicationError (const char* prefix, const ble::GattResult<Value>& result)
{
    logMessage ("{}{}", prefix, BleText::communicationStatusText (result.status));

    if (result.status == ble::CommunicationStatus::protocolError)
        logMessage ("Protocol error: {}", static_cast<int> (result.protocolError.value_or (0)));
}
} // namespace BleAdapterSupport
