#include "platform/ble/bluez/BusThread.h"

#include "platform/ble/bluez/SchedulerSlice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace ble::bluez
{
sdbus::IProxy& BusThread::Bus::proxy (const std::string& service, const std::string& path)
{
    auto& slot = proxies[path];
    if (slot == nullptr)
        slot = sdbus::createProxy (*connection, service, path);
    return *slot;
}

BusThread::BusThread (std::unique_ptr<sdbus::IConnection> connection, LogSink logSink)
    : log (std::move (logSink))
    , wakeFd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    bus.connection = std::move (connection);
    thread = std::thread ([this] { run(); });
}

BusThread::~BusThread()
{
    quitting = true;
    wake();
    thread.join();
    close (wakeFd);
}

void BusThread::post (Task task)
{
    {
        const std::lock_guard guard (lock);
        tasks.push_back (std::move (task));
    }
    wake();
}

void BusThread::wake() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (wakeFd, &one, sizeof (one));
}

void BusThread::runTasks()
{
    std::deque<Task> due;
    {
        const std::lock_guard guard (lock);
        due.swap (tasks);
    }

    for (auto& task : due)
    {
        try
        {
            task (bus);
        }
        catch (const sdbus::Error& error)
        {
            log ("D-Bus: " + error.getName() + ": " + error.getMessage());
        }
    }
}

bool BusThread::process (pollfd& busFd, int& timeoutMs)
{
    try
    {
        while (bus.connection->processPendingRequest())
        {
        }

        const auto data = bus.connection->getEventLoopPollData();
        busFd = {data.fd, data.events, 0};
        timeoutMs = data.getPollTimeout();
        return true;
    }
    catch (const sdbus::Error& error)
    {
        // The bus went away: nothing will answer any more.
        log ("D-Bus connection lost: " + error.getName() + ": " + error.getMessage());
        return false;
    }
}

void BusThread::run()
{
    // A notified gesture is handled here: it must not wait behind the window's painting.
    askForShortSlices();
    bool connected = true;

    while (!quitting)
    {
        runTasks();
        pollfd fds[] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
        auto timeoutMs = -1;
        connected = connected && process (fds[1], timeoutMs);

        // Without the bus, wait to be stopped.
        poll (fds, connected ? 2 : 1, connected ? timeoutMs : -1);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto consumed = read (wakeFd, &count, sizeof (count));
    }

    if (connected)
        drain();

    // Proxies and matches belong to the connection and go before it, on this thread.
    bus.matches.clear();
    bus.proxies.clear();
    bus.connection.reset();
}

void BusThread::drain()
{
    runTasks();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (drainTimeoutMs);

    for (;;)
    {
        pollfd busFd{-1, 0, 0};
        auto timeoutMs = -1;

        if (!process (busFd, timeoutMs) || bus.unansweredCalls <= 0)
            return;

        const auto left = static_cast<int> (std::chrono::duration_cast<std::chrono::milliseconds> (
                                                deadline - std::chrono::steady_clock::now())
                                                .count());

        if (left <= 0)
        {
            log ("D-Bus: " + std::to_string (bus.unansweredCalls) + " calls still unanswered at the end");
            return;
        }

        poll (&busFd, 1, timeoutMs < 0 ? left : std::min (timeoutMs, left));
    }
}
} // namespace ble::bluez
