#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

namespace fsm
{
// The start pseudo-event: a machine enters its initial state with on_entry<initial>.
struct initial
{
};

// A target from which no row leads away.
struct terminate
{
};

// The entry pseudo-event, carrying the event whose transition entered the state.
template <typename Event>
struct on_entry
{
    const Event& event;
};

namespace detail
{
    // Target of rows that leave the state alone; it owns a state id but is never current.
    struct internal_marker
    {
    };

    // Event kind of entry rows.
    struct entry_kind
    {
    };

    struct no_guard
    {
    };
} // namespace detail

// Guards: a leaf wraps a callable returning bool; leaves and composites combine with &&, || and !.
template <typename Callable>
struct guard_leaf
{
    Callable call;
};

template <typename... Parts>
struct guard_all
{
    std::tuple<Parts...> parts;
};

template <typename... Parts>
struct guard_any
{
    std::tuple<Parts...> parts;
};

template <typename Part>
struct guard_not
{
    Part part;
};

template <typename Type>
struct is_guard_expression : std::false_type
{
};

template <typename Callable>
struct is_guard_expression<guard_leaf<Callable>> : std::true_type
{
};

template <typename... Parts>
struct is_guard_expression<guard_all<Parts...>> : std::true_type
{
};

template <typename... Parts>
struct is_guard_expression<guard_any<Parts...>> : std::true_type
{
};

template <typename Part>
struct is_guard_expression<guard_not<Part>> : std::true_type
{
};

template <typename Type>
concept guard_expression = is_guard_expression<Type>::value;

// Guards and actions are handed their parameters by type, so their parameter types must be readable:
// a function pointer, or a lambda or function object with one call operator that is not a template.
template <typename Callable>
concept plain_callable =
    (std::is_pointer_v<Callable> && std::is_function_v<std::remove_pointer_t<Callable>>) || requires
{
    &Callable::operator();
};

template <typename Callable>
constexpr guard_leaf<Callable> guard (Callable call)
{
    static_assert (plain_callable<Callable>,
                   "a guard names the types of its parameters (no auto parameters)");
    return {std::move (call)};
}

template <guard_expression Left, guard_expression Right>
constexpr guard_all<Left, Right> operator&& (Left left, Right right)
{
    return {{std::move (left), std::move (right)}};
}

template <guard_expression Left, guard_expression Right>
constexpr guard_any<Left, Right> operator|| (Left left, Right right)
{
    return {{std::move (left), std::move (right)}};
}

template <guard_expression Part>
constexpr guard_not<Part> operator!(Part part)
{
    return {std::move (part)};
}

template <typename>
class machine;

// Puts an event on the machine's own process queue; it is handled once the current event has completed.
// Written as a row action, fsm::enqueue<E> {} queues a default E; named as a parameter of an action, it
// arrives bound to the machine so the action can queue the event that fits its outcome. Returns false
// when the queue is full and the event was refused.
template <typename Event>
class enqueue
{
public:
    using event_type = Event;

    enqueue() = default;

    bool operator() (const Event& event = Event{}) const noexcept
    {
        return push != nullptr && push (target, event);
    }

private:
    using push_function = bool (*) (void*, const Event&) noexcept;

    enqueue (void* machineToQueueOn, push_function pushFunction) noexcept
        : target (machineToQueueOn)
        , push (pushFunction)
    {
    }

    void* target = nullptr;
    push_function push = nullptr;

    template <typename>
    friend class machine;
};

// A row: source state, event kind, guard, actions in order, target (internal_marker for rows without one).
template <typename Source, typename Event, typename Target, typename Guard, typename... Actions>
struct row
{
    using source = Source;
    using event = Event;
    using target = Target;

    Guard guard;
    std::tuple<Actions...> actions;
};

namespace detail
{
    template <typename... Parts>
    inline constexpr bool starts_with_guard = false;

    template <typename First, typename... Rest>
    inline constexpr bool starts_with_guard<First, Rest...> = guard_expression<First>;

    template <typename Source, typename Event, typename Target, typename... Parts>
    constexpr auto make_row (Parts... parts)
    {
        static_assert (!std::is_same_v<Source, terminate>, "no row leads away from the terminate state");

        if constexpr (starts_with_guard<Parts...>)
        {
            return [] (auto guardPart, auto... actions)
            {
                static_assert ((!guard_expression<decltype (actions)> && ...),
                               "a row has one guard, written before its actions");
                static_assert ((plain_callable<decltype (actions)> && ...),
                               "an action names the types of its parameters (no auto parameters)");
                return row<Source, Event, Target, decltype (guardPart), decltype (actions)...>{
                    std::move (guardPart), {std::move (actions)...}};
            }(std::move (parts)...);
        }
        else
        {
            static_assert ((!guard_expression<Parts> && ...),
                           "a row has one guard, written before its actions");
            static_assert ((plain_callable<Parts> && ...),
                           "an action names the types of its parameters (no auto parameters)");
            return row<Source, Event, Target, no_guard, Parts...>{{}, {std::move (parts)...}};
        }
    }
} // namespace detail

// Source --Event [guard] / actions--> Target. The state changes before the actions run; then the entry
// rows of the state current at that moment run. A target equal to the source re-enters the state.
template <typename Source, typename Event, typename Target, typename... Parts>
constexpr auto transition (Parts... parts)
{
    return detail::make_row<Source, Event, Target> (std::move (parts)...);
}

// Source --Event [guard] / actions: the state stays and no entry row runs.
template <typename Source, typename Event, typename... Parts>
constexpr auto internal (Parts... parts)
{
    return detail::make_row<Source, Event, detail::internal_marker> (std::move (parts)...);
}

// Actions run whenever a transition leaves the machine in State, and at construction for the initial state.
template <typename State, typename... Actions>
constexpr auto entry (Actions... actions)
{
    static_assert (sizeof...(Actions) > 0, "an entry row needs an action");
    static_assert ((!guard_expression<Actions> && ...), "entry rows have no guard");
    return detail::make_row<State, detail::entry_kind, detail::internal_marker> (std::move (actions)...);
}

// The ordered rows of a machine. The source of the first row is the initial state.
template <typename... Rows>
constexpr std::tuple<Rows...> make_table (Rows... rows)
{
    static_assert (sizeof...(Rows) > 0, "a machine needs at least one row");
    return {std::move (rows)...};
}
} // namespace fsm
