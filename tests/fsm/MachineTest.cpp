#include "fsm/Machine.h"
#include "fsm/Events.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace machine_test
{
struct journal
{
    std::vector<std::string> entries;
};

struct switches
{
    bool powered = true;
    bool fused = false;
};

namespace ev
{
    struct press
    {
    };
    struct tick
    {
    };
    struct smash
    {
    };
    struct reset
    {
    };
} // namespace ev

inline auto note (const char* text)
{
    return [text] (journal& log) { log.entries.emplace_back (text); };
}

// Every row kind: entry rows (two actions on one state), guarded transitions tried in order, an internal
// row, a self-transition and a way into the terminate state.
struct lamp
{
    struct off
    {
    };
    struct on
    {
    };
    struct broken
    {
    };

    auto table() const
    {
        const auto powered = fsm::guard ([] (const switches& s) { return s.powered; });
        const auto fused = fsm::guard ([] (const switches& s) { return s.fused; });

        return fsm::make_table (fsm::entry<off> (note ("enter off")),
                                fsm::transition<off, ev::press, on> (powered && !fused, note ("switch on")),
                                fsm::transition<off, ev::press, broken> (fused, note ("spark")),
                                fsm::internal<off, ev::tick> (note ("idle tick")),
                                fsm::entry<on> (note ("enter on"), note ("warm up")),
                                fsm::transition<on, ev::press, off> (note ("switch off")),
                                fsm::transition<on, ev::tick, on> (note ("flicker")),
                                fsm::transition<on, ev::smash, fsm::terminate> (note ("shatter")),
                                fsm::entry<broken> (note ("enter broken")),
                                fsm::transition<broken, ev::reset, off>());
    }
};

using lamp_machine = fsm::machine<lamp>;

// Ids by first appearance, each row giving its source then its target; rows without a target give the
// internal marker, which takes id 1 here.
static_assert (lamp_machine::state_id<lamp::off> == 0);
static_assert (lamp_machine::state_id<lamp::on> == 2);
static_assert (lamp_machine::state_id<lamp::broken> == 3);
static_assert (lamp_machine::state_id<fsm::terminate> == 4);
static_assert (lamp_machine::event_id<ev::press> == 1);
static_assert (lamp_machine::event_id<ev::reset> == 4);

using lamp_event = std::variant<ev::press, ev::tick, ev::smash, ev::reset>;

std::string state_of (const lamp_machine& machine)
{
    if (machine.in_state<lamp::off>())
        return "off";
    if (machine.in_state<lamp::on>())
        return "on";
    if (machine.in_state<lamp::broken>())
        return "broken";
    if (machine.in_state<fsm::terminate>())
        return "terminate";
    return "none";
}

struct lamp_case
{
    const char* name;
    switches settings;
    std::vector<lamp_event> events;
    std::vector<bool> results;
    std::vector<std::string> journal;
    std::string state;
};

TEST (Machine, RowKindsGuardsAndEntryRows)
{
    const std::vector<lamp_case> cases{
        {"construction runs the initial entry row", {}, {}, {}, {"enter off"}, "off"},
        {"a transition runs its actions, then the entry rows of the target",
         {},
         {ev::press{}},
         {true},
         {"enter off", "switch on", "enter on", "warm up"},
         "on"},
        {"a guard that fails leaves the state", {false, false}, {ev::press{}}, {false}, {"enter off"}, "off"},
        {"the first failing row falls through to the next",
         {true, true},
         {ev::press{}},
         {true},
         {"enter off", "spark", "enter broken"},
         "broken"},
        {"an internal row runs no entry row", {}, {ev::tick{}}, {true}, {"enter off", "idle tick"}, "off"},
        {"a self-transition re-enters the state",
         {},
         {ev::press{}, ev::tick{}},
         {true, true},
         {"enter off", "switch on", "enter on", "warm up", "flicker", "enter on", "warm up"},
         "on"},
        {"a state without a row for the event drops it",
         {},
         {ev::reset{}, ev::smash{}},
         {false, false},
         {"enter off"},
         "off"},
        {"the terminate state takes nothing further",
         {},
         {ev::press{}, ev::smash{}, ev::press{}, ev::tick{}, ev::reset{}},
         {true, true, false, false, false},
         {"enter off", "switch on", "enter on", "warm up", "shatter"},
         "terminate"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        journal log;
        auto settings = c.settings;
        lamp_machine machine{log, settings};

        std::vector<bool> results;

        for (const auto& event : c.events)
            results.push_back (std::visit ([&] (const auto& e) { return machine.process_event (e); }, event));

        EXPECT_EQ (results, c.results);
        EXPECT_EQ (log.entries, c.journal);
        EXPECT_EQ (state_of (machine), c.state);
    }
}

//==============================================================================
struct counter
{
    int value = 0;
};

struct audited_counter : counter
{
};

namespace ev
{
    struct amount
    {
        int units;
    };
} // namespace ev

// Guards and actions name what they need by type: the event, a writable and a read-only view of one
// object, a copy taken by value.
struct ledger
{
    struct open
    {
    };

    auto table() const
    {
        return fsm::make_table (
            fsm::internal<open, ev::tick> (
                fsm::guard ([] (const counter& c) { return c.value < 2; }), [] (counter& c) { ++c.value; },
                [] (journal& log, counter copy)
                { log.entries.push_back ("count " + std::to_string (copy.value)); }),
            fsm::internal<open, ev::amount> ([] (const ev::amount& a, counter& c) { c.value += a.units; }),
            fsm::internal<open, fsm::events::property_changed> (
                [] (const fsm::events::property_changed& e, counter& c)
                { c.value += static_cast<int> (e.tree.getProperty (e.property)); }));
    }
};

TEST (Machine, HandsDependenciesAndTheEventByType)
{
    journal log;
    audited_counter tally;
    fsm::machine<ledger> machine{tally, log};

    EXPECT_TRUE (machine.process_event (ev::tick{}));
    EXPECT_TRUE (machine.process_event (ev::tick{}));
    EXPECT_FALSE (machine.process_event (ev::tick{}));
    EXPECT_TRUE (machine.process_event (ev::amount{40}));
    const juce::Identifier units{"units"};
    const juce::ValueTree tree{"METER", {{units, 100}}};
    EXPECT_TRUE (machine.process_event (fsm::events::property_changed{tree, units}));

    EXPECT_EQ (tally.value, 142);
    EXPECT_EQ (log.entries, (std::vector<std::string>{"count 1", "count 2"}));
}

//==============================================================================
namespace ev
{
    struct go
    {
    };
    struct step
    {
    };
} // namespace ev

struct reentry
{
    std::function<bool()> sees_target;
    std::function<void()> send_step;
};

// An action that drives its own machine: the nested event meets the state already set, and the outer
// transition's entry rows are those of the state current once its actions are done.
struct echo
{
    struct first
    {
    };
    struct second
    {
    };
    struct third
    {
    };

    auto table() const
    {
        return fsm::make_table (
            fsm::transition<first, ev::go, second> (
                [] (reentry& owner, journal& log)
                {
                    log.entries.emplace_back (owner.sees_target() ? "sees second" : "sees first");
                    owner.send_step();
                    log.entries.emplace_back ("back in go");
                }),
            fsm::transition<second, ev::step, third> (note ("step")),
            fsm::entry<second> (note ("enter second")), fsm::entry<third> (note ("enter third")));
    }
};

TEST (Machine, NestedEventFromAnActionSeesTheNewState)
{
    journal log;
    reentry owner;
    fsm::machine<echo> machine{owner, log};
    owner.sees_target = [&] { return machine.in_state<echo::second>(); };
    owner.send_step = [&] { EXPECT_TRUE (machine.process_event (ev::step{})); };

    EXPECT_TRUE (machine.process_event (ev::go{}));

    EXPECT_TRUE (machine.in_state<echo::third>());
    EXPECT_EQ (log.entries,
               (std::vector<std::string>{"sees second", "step", "enter third", "back in go", "enter third"}));
}
} // namespace machine_test
