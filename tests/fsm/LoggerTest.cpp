#include "fsm/Machine.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trace_test
{
struct flags
{
    bool a = false;
    bool b = false;
    bool c = false;
};

struct has_a
{
    bool operator() (const flags& f) const { return f.a; }
};

struct has_b
{
    bool operator() (const flags& f) const { return f.b; }
};

struct has_c
{
    bool operator() (const flags& f) const { return f.c; }
};

struct ring_bell
{
    void operator()() const {}
};

struct light_up
{
    void operator()() const {}
};

struct both
{
};
struct only_not
{
};
struct either
{
};
struct not_all
{
};
struct halt
{
};

// Each event exercises one guard composition; the trace shows which leaves ran and in what order.
struct gate
{
    using logger = fsm::logger;

    struct closed
    {
    };
    struct open
    {
    };

    auto table() const
    {
        const auto a = fsm::guard (has_a{});
        const auto b = fsm::guard (has_b{});
        const auto c = fsm::guard (has_c{});

        return fsm::make_table (fsm::transition<closed, both, open> (a && b, ring_bell{}),
                                fsm::transition<closed, both, closed> (a),
                                fsm::transition<closed, only_not, open> (!a),
                                fsm::transition<closed, either, open> (a || (b && c)),
                                fsm::transition<closed, not_all, open> (!(a && b && c)),
                                fsm::entry<open> (light_up{}), fsm::transition<open, halt, fsm::terminate>());
    }
};

struct trace_lines
{
    std::vector<std::string> lines;

    // Strips the test's namespace so that the expected lines stay readable.
    void attach (fsm::logger& logger)
    {
        logger.sink = [this] (const juce::String& line)
        { lines.push_back (line.replace ("trace_test::", "").toStdString()); };
    }

    std::vector<std::string> guards() const
    {
        std::vector<std::string> result;

        for (const auto& line : lines)
            if (line.find ("[guard]") != std::string::npos)
                result.push_back (line);

        return result;
    }
};

template <typename Event>
bool send (flags f, const Event& event, trace_lines& trace)
{
    fsm::logger logger;
    fsm::machine<gate> machine{f, logger};
    trace.attach (logger);
    return machine.process_event (event);
}

TEST (MachineTrace, GuardLinesFollowShortCircuitEvaluation)
{
    struct guard_case
    {
        const char* name;
        std::function<bool (trace_lines&)> send_event;
        bool result;
        std::vector<std::string> guards;
    };

    const std::vector<guard_case> cases{
        {"a conjunction that fails re-evaluates its shared leaf in the next row",
         [] (trace_lines& t) {
             return send (flags{true, false, false}, both{}, t);
         },
         true,
         {"[gate][guard] has_a both [OK]", "[gate][guard] has_b both [Reject]",
          "[gate][guard] has_a both [OK]"}},
        {"a conjunction stops at its first false member",
         [] (trace_lines& t) { return send (flags{}, both{}, t); },
         false,
         {"[gate][guard] has_a both [Reject]", "[gate][guard] has_a both [Reject]"}},
        {"a negation logs its member uninverted",
         [] (trace_lines& t) {
             return send (flags{true, false, false}, only_not{}, t);
         },
         false,
         {"[gate][guard] has_a only_not [OK]"}},
        {"a disjunction stops at its first true member",
         [] (trace_lines& t) {
             return send (flags{true, false, false}, either{}, t);
         },
         true,
         {"[gate][guard] has_a either [OK]"}},
        {"a disjunction tries its nested conjunction",
         [] (trace_lines& t) {
             return send (flags{false, true, true}, either{}, t);
         },
         true,
         {"[gate][guard] has_a either [Reject]", "[gate][guard] has_b either [OK]",
          "[gate][guard] has_c either [OK]"}},
        {"a negated conjunction passes at the first false member",
         [] (trace_lines& t) {
             return send (flags{true, false, true}, not_all{}, t);
         },
         true,
         {"[gate][guard] has_a not_all [OK]", "[gate][guard] has_b not_all [Reject]"}},
        {"a negated conjunction of true members fails",
         [] (trace_lines& t) {
             return send (flags{true, true, true}, not_all{}, t);
         },
         false,
         {"[gate][guard] has_a not_all [OK]", "[gate][guard] has_b not_all [OK]",
          "[gate][guard] has_c not_all [OK]"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        trace_lines trace;
        EXPECT_EQ (c.send_event (trace), c.result);
        EXPECT_EQ (trace.guards(), c.guards);
    }
}

TEST (MachineTrace, OneEventReportsEachStepInOrder)
{
    flags f{true, true, false};
    fsm::logger logger;
    trace_lines trace;
    trace.attach (logger);

    fsm::machine<gate> machine{logger, f};
    EXPECT_TRUE (machine.process_event (both{}));
    EXPECT_TRUE (machine.process_event (halt{}));
    EXPECT_FALSE (machine.process_event (both{}));

    const std::vector<std::string> expected{
        "[gate][process_event] fsm::on_entry<fsm::initial>",
        "[gate][process_event] both",
        "[gate][guard] has_a both [OK]",
        "[gate][guard] has_b both [OK]",
        "[gate][transition] gate::closed -> gate::open",
        "[gate][action] ring_bell both",
        "[gate][process_event] fsm::on_entry<both>",
        "[gate][action] light_up fsm::on_entry<both>",
        "[gate][process_event] halt",
        "[gate][transition] gate::open -> terminate",
        "[gate][process_event] fsm::on_entry<halt>",
        "[gate][process_event] both",
    };
    EXPECT_EQ (trace.lines, expected);
    EXPECT_TRUE (machine.in_state<fsm::terminate>());
}

TEST (MachineTrace, NamesAreBuiltOnceAndQualified)
{
    const char* first = fsm::get_type_name<gate::open>();

    EXPECT_EQ (first, fsm::get_type_name<gate::open>());
    EXPECT_STREQ (first, "trace_test::gate::open");
    EXPECT_STREQ (fsm::get_type_name<fsm::terminate>(), "terminate");
}
} // namespace trace_test
