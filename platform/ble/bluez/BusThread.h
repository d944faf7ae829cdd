#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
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
    // What the tasks work with; lives and dies on the bus thread.
    struct Bus
    {
        std::unique_ptr<sdbus::IConnection> connection;
        std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies;
        std::vector<sdbus::Slot> matches;

        // The proxy for an object of the service, kept so that its pending calls stay alive.
        sdbus::IProxy& proxy (const std::string& service, const std::string& path);
    };

    using Task = std::function<void (Bus&)>;
    using LogSink = std::function<void (const std::string&)>;

    BusThread (std::unique_ptr<sdbus::IConnection> connection, LogSink log);
    // Stops the thread; tasks not run yet are dropped, and pending calls never answer.
    ~BusThread();

    // Runs the task on the bus thread; safe from any thread.
    void post (Task task);

private:
    void run();
    void runTasks();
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
