#include "fsm/Machine.h"

#include <benchmark/benchmark.h>
#include <tuple>
#include <utility>

namespace
{
struct tick
{
    int amount = 1;
};

struct meter
{
    int total = 0;
    int steps = 0;
    int limit = 1 << 30;
};

template <std::size_t Index>
struct stage
{
};

// Sixteen states in a ring, each with one guarded row and one action; four kinds of guard and action
// take turns so that neither form can fold the work into a lookup.
struct sixteen_rows
{
    template <std::size_t... Index>
    static auto rows (std::index_sequence<Index...>)
    {
        const auto guards = std::make_tuple (fsm::guard ([] (const meter& m) { return m.total < m.limit; }),
                                             fsm::guard ([] (const meter& m) { return m.total > -m.limit; }),
                                             fsm::guard ([] (const meter& m) { return m.total != m.limit; }),
                                             fsm::guard ([] (const meter& m) { return m.steps < m.limit; }));
        const auto actions = std::make_tuple ([] (const tick& t, meter& m) { m.total += t.amount; },
                                              [] (const tick& t, meter& m) { m.total -= 2 * t.amount; },
                                              [] (const tick& t, meter& m) { m.total ^= t.amount; },
                                              [] (meter& m) { ++m.steps; });

        return fsm::make_table (fsm::transition<stage<Index>, tick, stage<(Index + 1) % 16>> (
            std::get<Index % 4> (guards), std::get<Index % 4> (actions))...);
    }

    auto table() const { return rows (std::make_index_sequence<16>{}); }
};

// The same work written out by hand.
class switch_machine
{
public:
    explicit switch_machine (meter& m)
        : counts (m)
    {
    }

    bool process_event (const tick& t)
    {
        switch (state)
        {
            case 0:
                return add (1, t);
            case 1:
                return subtract (2, t);
            case 2:
                return flip (3, t);
            case 3:
                return count (4);
            case 4:
                return add (5, t);
            case 5:
                return subtract (6, t);
            case 6:
                return flip (7, t);
            case 7:
                return count (8);
            case 8:
                return add (9, t);
            case 9:
                return subtract (10, t);
            case 10:
                return flip (11, t);
            case 11:
                return count (12);
            case 12:
                return add (13, t);
            case 13:
                return subtract (14, t);
            case 14:
                return flip (15, t);
            case 15:
                return count (0);
            default:
                return false;
        }
    }

private:
    bool add (std::uint8_t target, const tick& t)
    {
        if (!(counts.total < counts.limit))
            return false;

        state = target;
        counts.total += t.amount;
        return true;
    }

    bool subtract (std::uint8_t target, const tick& t)
    {
        if (!(counts.total > -counts.limit))
            return false;

        state = target;
        counts.total -= 2 * t.amount;
        return true;
    }

    bool flip (std::uint8_t target, const tick& t)
    {
        if (!(counts.total != counts.limit))
            return false;

        state = target;
        counts.total ^= t.amount;
        return true;
    }

    bool count (std::uint8_t target)
    {
        if (!(counts.steps < counts.limit))
            return false;

        state = target;
        ++counts.steps;
        return true;
    }

    meter& counts;
    std::uint8_t state = 0;
};

template <typename Machine>
void dispatch (benchmark::State& state)
{
    meter counts;
    Machine machine{counts};
    const tick event;
    benchmark::DoNotOptimize (machine);

    // Each event arrives as from a callback: the state is read afresh, not carried between iterations.
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (machine.process_event (event));
        benchmark::ClobberMemory();
    }

    benchmark::DoNotOptimize (counts.total);
}

void BM_MachineDispatch (benchmark::State& state)
{
    dispatch<fsm::machine<sixteen_rows>> (state);
}

void BM_SwitchDispatch (benchmark::State& state)
{
    dispatch<switch_machine> (state);
}
} // namespace

BENCHMARK (BM_MachineDispatch);
BENCHMARK (BM_SwitchDispatch);
