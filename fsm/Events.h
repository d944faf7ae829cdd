#pragma once

#include <array>
#include <cstdint>
#include <gsl/span>
#include <juce_data_structures/juce_data_structures.h>

// Events shared by the firmware-update and controller-link machines.
namespace fsm::events
{
struct child_added
{
    juce::ValueTree parent;
    juce::ValueTree child;
};

struct child_removed
{
    juce::ValueTree parent;
    juce::ValueTree child;
};

struct property_changed
{
    juce::ValueTree tree;
    juce::Identifier property;
};

struct start_update
{
};

// One parsed control-point response of the bootloader.
struct dfu_response
{
    juce::ValueTree response;
};

// One controller packet answering a query: its four header bytes and its payload, valid for the call.
struct response
{
    std::array<std::uint8_t, 4> header{};
    gsl::span<const std::uint8_t> payload;
};

struct process_pending
{
};

struct finish
{
};
} // namespace fsm::events
