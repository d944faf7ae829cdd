#pragma once

#include "platform/ble/Clock.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ble
{
// Where every Bluetooth callback runs: the message thread in the program, a queue that the test
// pumps in tests.
class Executor
{
public:
    virtual ~Executor() = default;

    // Runs the task later on the executor's thread. Safe to call from any thread.
    virtual void post (std::function<void()> task) = 0;

    // Runs the task once at least delayMs milliseconds have passed.
    virtual void postAfter (int delayMs, std::function<void()> task) = 0;
};

// Runs tasks on the JUCE message thread. Delayed tasks not run yet when it is destroyed (on the message
// thread) are dropped with it: nothing else would free them once the program stops its timers.
class MessageThreadExecutor final : public Executor
{
public:
    MessageThreadExecutor();
    ~MessageThreadExecutor() override;

    void post (std::function<void()> task) override;
    void postAfter (int delayMs, std::function<void()> task) override;

private:
    class DelayedTasks;
    std::shared_ptr<DelayedTasks> delayedTasks;
};

// Keeps tasks until the test runs them; delayed tasks fall due on the test's clock.
class ManualExecutor final : public Executor
{
public:
    explicit ManualExecutor (const Clock& clock);

    void post (std::function<void()> task) override;
    void postAfter (int delayMs, std::function<void()> task) override;

    // Runs every task that is due, including the ones they post, and returns how many ran.
    int runPending();

    // Runs the tasks posted so far, not the ones they post nor delayed ones, and returns how many ran.
    int runPosted();

    // Number of tasks waiting, due or not.
    int getNumWaiting() const;

private:
    struct DelayedTask
    {
        std::uint32_t due = 0;
        std::function<void()> task;
    };

    bool takeNextDueTask (std::function<void()>& task);

    const Clock& clock;
    mutable std::mutex lock;
    std::deque<std::function<void()>> tasks;
    std::vector<DelayedTask> delayedTasks;
};
} // namespace ble
