// The scheduler slices of the threads that answer the bus: a gesture waits in the bus thread's socket
// for as long as the woken thread waits for a processor, and with the default slice that is the whole
// slice of a thread that paints the window.
#include "tests/link/MockBluez.h"

#include "platform/ble/bluez/BusThread.h"
#include "platform/ble/bluez/SchedulerSlice.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace
{
// The slice a new thread gets; 0 where the kernel does not tell.
std::uint64_t defaultSlice()
{
    std::uint64_t slice = 0;
    std::thread ([&slice] { slice = ble::bluez::currentSliceNs(); }).join();
    return slice;
}
} // namespace

TEST (SchedulerSlice, TheBusThreadAsksForShortSlices)
{
    if (defaultSlice() == 0)
        GTEST_SKIP() << "this kernel does not tell a thread's slice";
    ASSERT_NE (defaultSlice(), ble::bluez::shortSliceNs);

    adapter_test::MockBluez bus;
    std::promise<std::uint64_t> slice;
    {
        ble::bluez::BusThread thread (sdbus::createSystemBusConnection(), [] (const std::string&) {});
        thread.post ([&slice] (ble::bluez::BusThread::Bus&)
                     { slice.set_value (ble::bluez::currentSliceNs()); });
    }

    EXPECT_EQ (slice.get_future().get(), ble::bluez::shortSliceNs);
}

// The request changes the slice only: a lower priority or a batch policy the user gave the program stays.
TEST (SchedulerSlice, KeepsTheNiceValueAndAPolicyChosenForTheThread)
{
    if (defaultSlice() == 0)
        GTEST_SKIP() << "this kernel does not tell a thread's slice";

    struct Case
    {
        const char* name;
        int policy;
        int nice;
        bool shortened;
    };
    const Case cases[] = {
        {"normal, niced", SCHED_OTHER, 5, true},
        {"batch", SCHED_BATCH, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::thread (
            [&c]
            {
                const sched_param priority{0};
                ASSERT_EQ (sched_setscheduler (0, c.policy, &priority), 0);
                ASSERT_EQ (setpriority (PRIO_PROCESS, static_cast<id_t> (gettid()), c.nice), 0);
                const auto before = ble::bluez::currentSliceNs();

                ble::bluez::askForShortSlices();

                EXPECT_EQ (sched_getscheduler (0), c.policy);
                EXPECT_EQ (getpriority (PRIO_PROCESS, static_cast<id_t> (gettid())), c.nice);
                EXPECT_EQ (ble::bluez::currentSliceNs(), c.shortened ? ble::bluez::shortSliceNs : before);
            })
            .join();
    }
}
