#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <poll.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ble::bluez
{
// One thread that owns a D-Bus connection and does all its work: sd-bus is not thread-safe, so calls,
// replies and signals are handled here only, and results leave the thread as posted tasks.
class BusThread
{
public:
    // How long the end waits for the answers to calls still on their way.
    static constexpr int drainTimeoutMs = 1000;

    // What the tasks work with; lives and dies on the bus thread.
    struct Bus
    {
        std::unique_ptr<sdbus::IConnection> connection;
        std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies;
        std::vector<sdbus::Slot> matches;
        // Calls sent and not answered yet; tasks count the ones they send.
        int unansweredCalls = 0;

        // The proxy for an object of the service, kept so that its pending calls stay alive.
        sdbus::IProxy& proxy (const std::string& service, const std::string& path);
    };

    using Task = std::function<void (Bus&)>;
    using LogSink = std::function<void (const std::string&)>;

    BusThread (std::unique_ptr<sdbus::IConnection> connection, LogSink log);
    // Stops the thread: tasks not run yet still run, and their calls' answers are awaited for at most
    // drainTimeoutMs (a Disconnect dropped at exit would leave the device connected); replies are
    // then no longer delivered.
    ~BusThread();

    // Runs the task on the bus thread; safe from any thread.
    void post (Task task);

private:
    void run();
    void runTasks();
    // Handles what the bus has for us; false once the connection is lost.
    bool process (pollfd& busFd, int& timeoutMs);
    void drain();
    void wake() const;

    Bus bus;
    LogSink log;
    int wakeFd = -1;
    std::atomic<bool> quitting{false};
    std::mutex lock;
    std::deque<Task> tasks;
    std::thread thread;
};
} // namespace ble::bluez
