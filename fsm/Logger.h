#pragma once

#include "fsm/TypeName.h"

#include <fmt/format.h>
#include <functional>
#include <juce_core/juce_core.h>

namespace fsm
{
// The trace of a logged machine: one line per event, guard result, action and state change. The lines
// are formed and then dropped; they never reach the log file. An owner that wants to see them (a test,
// a debugging session) sets the sink.
class logger
{
public:
    std::function<void (const juce::String&)> sink;

    template <typename Machine, typename Event>
    void log_process_event() const
    {
        emit (fmt::format ("[{}][process_event] {}", get_type_name<Machine>(), get_type_name<Event>()));
    }

    template <typename Machine, typename Guard, typename Event>
    void log_guard (bool passed) const
    {
        emit (fmt::format ("[{}][guard] {} {} {}", get_type_name<Machine>(), get_type_name<Guard>(),
                           get_type_name<Event>(), passed ? "[OK]" : "[Reject]"));
    }

    template <typename Machine, typename Action, typename Event>
    void log_action() const
    {
        emit (fmt::format ("[{}][action] {} {}", get_type_name<Machine>(), get_type_name<Action>(),
                           get_type_name<Event>()));
    }

    template <typename Machine, typename Source, typename Target>
    void log_state_change() const
    {
        emit (fmt::format ("[{}][transition] {} -> {}", get_type_name<Machine>(), get_type_name<Source>(),
                           get_type_name<Target>()));
    }

private:
    void emit (const std::string& line) const
    {
        const auto text = juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()));

        if (sink)
            sink (text);
    }
};
} // namespace fsm
