#pragma once

#include "fsm/Logger.h"
#include "fsm/QueuedEvent.h"
#include "fsm/Rows.h"
#include "fsm/TypeList.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace fsm
{
namespace detail
{
    // Parameter lists of guards and actions: lambdas and function objects with one call operator, or
    // function pointers. Generic lambdas cannot be read this way, so callables name their types.
    template <typename Callable>
    struct call_signature : call_signature<decltype (&Callable::operator())>
    {
    };

    template <typename Class, typename Result, typename... Params>
    struct call_signature<Result (Class::*) (Params...)>
    {
        using params = type_list<Params...>;
    };

    template <typename Class, typename Result, typename... Params>
    struct call_signature<Result (Class::*) (Params...) const> : call_signature<Result (Class::*) (Params...)>
    {
    };

    template <typename Class, typename Result, typename... Params>
    struct call_signature<Result (Class::*) (Params...) noexcept>
        : call_signature<Result (Class::*) (Params...)>
    {
    };

    template <typename Class, typename Result, typename... Params>
    struct call_signature<Result (Class::*) (Params...) const noexcept>
        : call_signature<Result (Class::*) (Params...)>
    {
    };

    template <typename Result, typename... Params>
    struct call_signature<Result (*) (Params...)>
    {
        using params = type_list<Params...>;
    };

    template <typename Result, typename... Params>
    struct call_signature<Result (*) (Params...) noexcept> : call_signature<Result (*) (Params...)>
    {
    };

    template <typename Type>
    struct is_enqueue : std::false_type
    {
    };

    template <typename Event>
    struct is_enqueue<enqueue<Event>> : std::true_type
    {
    };

    template <typename Type>
    struct is_entry_event : std::false_type
    {
    };

    template <typename Event>
    struct is_entry_event<on_entry<Event>> : std::true_type
    {
    };

    // A dependency is identified by its type as written: `Owner&` and `const Owner&` are two
    // dependencies (they may be bound to one object); a parameter taken by value reads a const one.
    template <typename Param>
    using dependency_key =
        std::conditional_t<std::is_reference_v<Param>, std::remove_reference_t<Param>, const Param>;

    template <typename Event, typename Param>
    inline constexpr bool names_dependency =
        !std::is_same_v<std::remove_cvref_t<Param>, Event> &&
        !is_enqueue<std::remove_cvref_t<Param>>::value && !is_entry_event<std::remove_cvref_t<Param>>::value;

    template <typename Event, typename Params>
    struct param_dependencies;

    template <typename Event, typename... Params>
    struct param_dependencies<Event, type_list<Params...>>
    {
        using type = concat_t<std::conditional_t<names_dependency<Event, Params>,
                                                 type_list<dependency_key<Params>>, type_list<>>...>;
    };

    template <typename Event, typename Part>
    struct part_dependencies
    {
        using type = typename param_dependencies<Event, typename call_signature<Part>::params>::type;
    };

    template <typename Event>
    struct part_dependencies<Event, no_guard>
    {
        using type = type_list<>;
    };

    template <typename Event, typename Queued>
    struct part_dependencies<Event, enqueue<Queued>>
    {
        using type = type_list<>;
    };

    template <typename Event, typename Callable>
    struct part_dependencies<Event, guard_leaf<Callable>> : part_dependencies<Event, Callable>
    {
    };

    template <typename Event, typename... Parts>
    struct part_dependencies<Event, guard_all<Parts...>>
    {
        using type = concat_t<typename part_dependencies<Event, Parts>::type...>;
    };

    template <typename Event, typename... Parts>
    struct part_dependencies<Event, guard_any<Parts...>>
    {
        using type = concat_t<typename part_dependencies<Event, Parts>::type...>;
    };

    template <typename Event, typename Part>
    struct part_dependencies<Event, guard_not<Part>> : part_dependencies<Event, Part>
    {
    };

    template <typename Row>
    struct row_dependencies;

    template <typename Source, typename Event, typename Target, typename Guard, typename... Actions>
    struct row_dependencies<row<Source, Event, Target, Guard, Actions...>>
    {
        using type = concat_t<typename part_dependencies<Event, Guard>::type,
                              typename part_dependencies<Event, Actions>::type...>;
    };

    template <typename Table>
    struct table_lists;

    template <typename... Rows>
    struct table_lists<std::tuple<Rows...>>
    {
        using rows = type_list<Rows...>;
        // Ids by first appearance, each row giving its source and then its target.
        using states = unique_t<concat_t<type_list<typename Rows::source, typename Rows::target>...>>;
        using events = unique_t<type_list<typename Rows::event...>>;
        using dependencies = unique_t<concat_t<typename row_dependencies<Rows>::type...>>;
    };

    template <typename Definition>
    concept traced_definition = requires
    {
        typename Definition::logger;
    };

    template <typename Definition>
    concept queued_definition = requires
    {
        typename Definition::process_queue;
    };

    template <typename Type>
    struct is_real_event : std::bool_constant<!std::is_same_v<Type, entry_kind>>
    {
    };

    struct no_queue
    {
    };

    template <typename... Pointers>
    using pointer_tuple = std::tuple<Pointers*...>;
} // namespace detail

// A transition-table state machine over a Definition: a type whose table() returns make_table (rows...).
// A definition may declare `using logger = fsm::logger;` to be traced and `using process_queue = ...;`
// to let its actions queue events for itself. The machine holds references to the dependencies its
// guards and actions name, the rows' captured data, one byte of state and the queue, if any.
// Dispatch is one indexed jump on the current state per event, then the rows of that state; nothing is
// allocated on that path except by the unbounded queue when it grows, and by a traced machine's trace.
template <typename Definition>
class machine
{
    using table_type = decltype (Definition{}.table());
    using lists = detail::table_lists<table_type>;
    using rows = typename lists::rows;
    using states = typename lists::states;
    using events = typename lists::events;
    using real_events = detail::filter_t<events, detail::is_real_event>;

    static constexpr bool traced = detail::traced_definition<Definition>;
    static constexpr bool queued = detail::queued_definition<Definition>;

    static auto logger_list()
    {
        if constexpr (traced)
            return detail::type_list<const typename Definition::logger>{};
        else
            return detail::type_list<>{};
    }

    // The logger is the last dependency of a traced machine.
    using dependencies =
        detail::unique_t<detail::concat_t<typename lists::dependencies, decltype (logger_list())>>;

    using record_type = detail::apply_t<queued_event, real_events>;

    static auto queue_type()
    {
        if constexpr (queued)
            return typename Definition::process_queue::template storage<record_type>{};
        else
            return detail::no_queue{};
    }

    using queue_storage = decltype (queue_type());

    static constexpr std::size_t row_count = rows::size;
    static constexpr std::size_t state_count = states::size;
    static constexpr std::size_t event_count = events::size;

    static_assert (state_count <= 256, "a machine has at most 256 state ids");

public:
    // The id of a state: its place in the order of first appearance in the rows; the initial state is 0.
    template <typename State>
    static constexpr std::uint8_t state_id = static_cast<std::uint8_t> (detail::index_of<State, states>);

    // The kind id of an event: its place in the order of first appearance (entry rows count as one kind).
    template <typename Event>
    static constexpr std::int32_t event_id = static_cast<std::int32_t> (detail::index_of<Event, events>);

    // Binds one reference per dependency type from the arguments (in any order), then enters the
    // initial state: its entry rows run and the events they queue are processed before this returns.
    template <typename... Arguments>
    explicit machine (Arguments&... arguments) noexcept
        : dependency_references (bind_all (arguments...))
        , table (Definition{}.table())
    {
        static_assert ((binds_some<Arguments> && ...), "an argument matches no dependency of the machine");

        const initial start;
        enter (start);
        drain_queue();
    }

    machine (const machine&) = delete;
    machine& operator= (const machine&) = delete;

    // Handles one event completely, including the events that handling queued, and answers whether a row
    // of the current state took it. An event that no row takes changes nothing.
    template <typename Event>
    bool process_event (const Event& event) noexcept
    {
        const auto handled = dispatch (event);
        drain_queue();
        return handled;
    }

    template <typename State>
    bool in_state() const noexcept
    {
        static_assert (detail::contains<State, states>, "the machine has no such state");
        return current == state_id<State>;
    }

    // Queues an event for the machine itself without handling it; false when a full ring refused it.
    template <typename Event>
    requires queued bool enqueue (const Event& event) noexcept
    {
        static_assert (detail::contains<Event, real_events>, "the machine takes no such event");

        auto* record = queue.push();

        if (record == nullptr)
            return false;

        record->store (event_id<Event>, event);
        return true;
    }

    // Handles the queued events in the order they were queued, including those queued meanwhile.
    void drain_queue() noexcept
    {
        if constexpr (queued)
        {
            while (!queue.empty())
            {
                // Taken off before handling, so a nested drain never meets the same record twice.
                record_type local;
                local.take (queue.front());
                queue.pop();
                queue_table()[static_cast<std::size_t> (local.event_index())](*this, local.value());
            }
        }
    }

private:
    using queued_handler = bool (*) (machine&, void*) noexcept;

    template <std::size_t Row>
    using row_at = detail::at_t<rows, Row>;

    template <std::size_t Row>
    static constexpr bool is_transition_row =
        !std::is_same_v<typename row_at<Row>::target, detail::internal_marker>;

    template <std::size_t Row, std::size_t State, typename Event>
    static constexpr bool row_for = (detail::index_of<typename row_at<Row>::source, states> == State) &&
                                    std::is_same_v<typename row_at<Row>::event, Event>;

    template <std::size_t State, typename Event, std::size_t... Row>
    static constexpr bool any_row_for (std::index_sequence<Row...>) noexcept
    {
        return (row_for<Row, State, Event> || ...);
    }

    template <std::size_t State, typename Event>
    static constexpr bool has_rows = any_row_for<State, Event> (std::make_index_sequence<row_count>{});

    static constexpr bool has_entry_rows = detail::contains<detail::entry_kind, events>;

    template <typename Argument>
    static constexpr bool binds_some = []<typename... Dependencies> (detail::type_list<Dependencies...>)
    { return (std::is_convertible_v<Argument*, Dependencies*> || ...); }(dependencies{});

    template <typename Dependency, typename... Arguments>
    static Dependency* bind (Arguments&... arguments) noexcept
    {
        static_assert ((std::is_convertible_v<Arguments*, Dependency*> + ... + 0) == 1,
                       "each dependency of the machine needs exactly one matching argument");

        Dependency* bound = nullptr;
        (
            [&]
            {
                if constexpr (std::is_convertible_v<Arguments*, Dependency*>)
                    bound = &arguments;
            }(),
            ...);
        return bound;
    }

    template <typename... Arguments>
    static auto bind_all (Arguments&... arguments) noexcept
    {
        return []<typename... Dependencies> (detail::type_list<Dependencies...>, Arguments&... args) {
            return detail::pointer_tuple<Dependencies...>{bind<Dependencies> (args...)...};
        }(dependencies{}, arguments...);
    }

    template <typename Dependency>
    Dependency& dependency() const noexcept
    {
        return *std::get<Dependency*> (dependency_references);
    }

    decltype (auto) trace() const noexcept { return dependency<const typename Definition::logger>(); }

    //==============================================================================
    template <typename Event>
    bool dispatch (const Event& event) noexcept
    {
        if constexpr (traced)
            trace().template log_process_event<Definition, Event>();

        if constexpr (detail::contains<Event, events>)
            return select_state (event, std::make_index_sequence<state_count>{});
        else
            return false;
    }

    // One entry per state id, selected by the current state. The compiler lowers this chain of id
    // tests to an indexed jump through a static table, with each state's rows as straight-line code
    // behind it; states without rows for the event share the answer false.
    template <typename Event, std::size_t... State>
    bool select_state (const Event& event, std::index_sequence<State...>) noexcept
    {
        auto handled = false;
        ((current == State && (handled = execute_rows<State> (event), true)) || ...);
        return handled;
    }

    // The rows of one state for one event, in table order: the first whose guard holds fires.
    template <std::size_t State, typename Event>
    bool execute_rows (const Event& event) noexcept
    {
        if constexpr (has_rows<State, Event>)
            return try_rows<State> (event, std::make_index_sequence<row_count>{});
        else
            return false;
    }

    template <std::size_t State, typename Event, std::size_t... Row>
    bool try_rows (const Event& event, std::index_sequence<Row...>)
    {
        return (try_row<State, Row> (event) || ...);
    }

    template <std::size_t State, std::size_t Row, typename Event>
    bool try_row (const Event& event)
    {
        if constexpr (!row_for<Row, State, Event>)
        {
            return false;
        }
        else
        {
            auto& thisRow = std::get<Row> (table);

            if (!check (thisRow.guard, event))
                return false;

            if constexpr (is_transition_row<Row>)
                change_state<typename row_at<Row>::source, typename row_at<Row>::target>();

            std::apply ([&] (auto&... actions) { (run (actions, event), ...); }, thisRow.actions);

            if constexpr (is_transition_row<Row>)
                enter (event);

            return true;
        }
    }

    template <typename Source, typename Target>
    void change_state() noexcept
    {
        if constexpr (traced)
            trace().template log_state_change<Definition, Source, Target>();

        current = state_id<Target>;
    }

    //==============================================================================
    // Entry rows of the state current now, which an action may have moved on from the row's target.
    template <typename Trigger>
    void enter (const Trigger& trigger) noexcept
    {
        const on_entry<Trigger> entryEvent{trigger};

        if constexpr (traced)
            trace().template log_process_event<Definition, on_entry<Trigger>>();

        if constexpr (has_entry_rows)
            select_entry_state (entryEvent, std::make_index_sequence<state_count>{});
    }

    template <typename Trigger, std::size_t... State>
    void select_entry_state (const on_entry<Trigger>& event, std::index_sequence<State...>) noexcept
    {
        ((current == State && (run_entry_rows<State> (event, std::make_index_sequence<row_count>{}), true)) ||
         ...);
    }

    // Every entry row of the state runs, in table order.
    template <std::size_t State, typename Trigger, std::size_t... Row>
    void run_entry_rows (const on_entry<Trigger>& event, std::index_sequence<Row...>)
    {
        (run_entry_row<State, Row> (event), ...);
    }

    template <std::size_t State, std::size_t Row, typename Trigger>
    void run_entry_row (const on_entry<Trigger>& event)
    {
        if constexpr (row_for<Row, State, detail::entry_kind>)
            std::apply ([&] (auto&... actions) { (run (actions, event), ...); },
                        std::get<Row> (table).actions);
    }

    //==============================================================================
    template <typename Event>
    bool check (detail::no_guard&, const Event&) noexcept
    {
        return true;
    }

    template <typename Callable, typename Event>
    bool check (guard_leaf<Callable>& leaf, const Event& event)
    {
        const bool passed = call (leaf.call, event);

        if constexpr (traced)
            trace().template log_guard<Definition, Callable, Event> (passed);

        return passed;
    }

    template <typename... Parts, typename Event>
    bool check (guard_all<Parts...>& all, const Event& event)
    {
        return std::apply ([&] (auto&... parts) { return (check (parts, event) && ...); }, all.parts);
    }

    template <typename... Parts, typename Event>
    bool check (guard_any<Parts...>& any, const Event& event)
    {
        return std::apply ([&] (auto&... parts) { return (check (parts, event) || ...); }, any.parts);
    }

    template <typename Part, typename Event>
    bool check (guard_not<Part>& negation, const Event& event)
    {
        return !check (negation.part, event);
    }

    template <typename Action, typename Event>
    void run (Action& action, const Event& event)
    {
        if constexpr (traced)
            trace().template log_action<Definition, Action, Event>();

        if constexpr (detail::is_enqueue<Action>::value)
            enqueue (typename Action::event_type{});
        else
            call (action, event);
    }

    // Each parameter receives the event when it is of the event's type, a queue handle when it is an
    // fsm::enqueue, and otherwise the dependency of its type; all settled when the machine type is built.
    template <typename Callable, typename Event>
    decltype (auto) call (Callable& callable, const Event& event)
    {
        return [&]<typename... Params> (detail::type_list<Params...>) -> decltype (auto) {
            return callable (argument<Params> (event)...);
        }(typename detail::call_signature<Callable>::params{});
    }

    template <typename Param, typename Event>
    decltype (auto) argument (const Event& event) noexcept
    {
        using bare = std::remove_cvref_t<Param>;

        if constexpr (std::is_same_v<bare, Event>)
            return (event);
        else if constexpr (detail::is_enqueue<bare>::value)
            return queue_handle<typename bare::event_type>();
        else
            return dependency<detail::dependency_key<Param>>();
    }

    //==============================================================================
    template <typename Event>
    fsm::enqueue<Event> queue_handle() noexcept
    {
        static_assert (queued, "only a machine with a process queue can queue events");
        return {this, [] (void* self, const Event& event) noexcept
                { return static_cast<machine*> (self)->enqueue (event); }};
    }

    template <std::size_t Kind>
    static bool dispatch_queued (machine& self, void* value) noexcept
    {
        using event = detail::at_t<events, Kind>;

        if constexpr (std::is_same_v<event, detail::entry_kind>)
            return false;
        else
            return self.dispatch (*std::launder (static_cast<const event*> (value)));
    }

    template <std::size_t... Kind>
    static constexpr std::array<queued_handler, event_count> make_queue_table (std::index_sequence<Kind...>)
    {
        return {&machine::dispatch_queued<Kind>...};
    }

    static const std::array<queued_handler, event_count>& queue_table() noexcept
    {
        static constexpr auto table = make_queue_table (std::make_index_sequence<event_count>{});
        return table;
    }

    //==============================================================================
    detail::apply_t<detail::pointer_tuple, dependencies> dependency_references;
    table_type table;
    std::uint8_t current = 0;
    [[no_unique_address]] queue_storage queue;
};
} // namespace fsm
