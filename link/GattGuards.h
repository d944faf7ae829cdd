#pragma once

#include "core/IdentifiersBluetooth.h"
#include "fsm/Events.h"
#include "fsm/Rows.h"

// Guards on adapter-tree events, shared by the machines that walk a device through GATT discovery.
// UUIDs compare as 128-bit values, so the case and dashes of the node's text do not matter.
namespace fsm
{
// A SERVICE child with that UUID was added.
inline auto is_service (const juce::String& uuidText)
{
    return guard (
        [uuid = juce::Uuid (uuidText)] (const events::child_added& event) {
            return event.child.hasType (IDs::SERVICE) &&
                   juce::Uuid (event.child[IDs::uuid].toString()) == uuid;
        });
}

// A CHARACTERISTIC child with that UUID was added.
inline auto is_characteristic (const juce::String& uuidText)
{
    return guard (
        [uuid = juce::Uuid (uuidText)] (const events::child_added& event)
        {
            return event.child.hasType (IDs::CHARACTERISTIC) &&
                   juce::Uuid (event.child[IDs::uuid].toString()) == uuid;
        });
}

// The property that changed is this one.
inline auto is_property (const juce::Identifier& property)
{
    return guard ([property] (const events::property_changed& event) { return event.property == property; });
}
} // namespace fsm
