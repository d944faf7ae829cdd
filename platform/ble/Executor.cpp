#include "platform/ble/Executor.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace ble
{
// The delayed tasks waiting on their timers; message thread only.
class MessageThreadExecutor::DelayedTasks
{
public:
    void start (int delayMs, std::function<void()> task)
    {
        waiting.push_back (std::make_unique<Waiting> (*this, std::move (task)));
        waiting.back()->startTimer (std::max (1, delayMs));
    }

private:
    struct Waiting final : juce::Timer
    {
        Waiting (DelayedTasks& ownerToUse, std::function<void()> taskToRun)
            : owner (ownerToUse)
            , task (std::move (taskToRun))
        {
        }

        void timerCallback() override
        {
            stopTimer();
            // Taken out before it runs: the task may post more, or end the executor itself.
            auto due = std::move (task);
            owner.finished (*this);
            due();
        }

        DelayedTasks& owner;
        std::function<void()> task;
    };

    void finished (Waiting& done)
    {
        const auto found = std::find_if (waiting.begin(), waiting.end(),
                                         [&done] (const auto& w) { return w.get() == &done; });
        if (found != waiting.end())
            waiting.erase (found);
    }

    std::vector<std::unique_ptr<Waiting>> waiting;
};

MessageThreadExecutor::MessageThreadExecutor()
    : delayedTasks (std::make_shared<DelayedTasks>())
{
}

MessageThreadExecutor::~MessageThreadExecutor() = default;

void MessageThreadExecutor::post (std::function<void()> task)
{
    juce::MessageManager::callAsync (std::move (task));
}

void MessageThreadExecutor::postAfter (int delayMs, std::function<void()> task)
{
    // Timers may only be started on the message thread.
    juce::MessageManager::callAsync (
        [weak = std::weak_ptr (delayedTasks), delayMs, task = std::move (task)]() mutable
        {
            if (const auto tasks = weak.lock())
                tasks->start (delayMs, std::move (task));
        });
}

ManualExecutor::ManualExecutor (const Clock& clockToUse)
    : clock (clockToUse)
{
}

void ManualExecutor::post (std::function<void()> task)
{
    const std::lock_guard<std::mutex> guard (lock);
    tasks.push_back (std::move (task));
}

void ManualExecutor::postAfter (int delayMs, std::function<void()> task)
{
    const std::lock_guard<std::mutex> guard (lock);
    delayedTasks.push_back (
        {clock.getMillisecondCounter() + static_cast<std::uint32_t> (std::max (0, delayMs)),
         std::move (task)});
}

bool ManualExecutor::takeNextDueTask (std::function<void()>& task)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (!tasks.empty())
    {
        task = std::move (tasks.front());
        tasks.pop_front();
        return true;
    }

    const auto now = clock.getMillisecondCounter();
    auto due = delayedTasks.end();

    // The earliest task that is due; equal times keep the order they were posted in.
    for (auto it = delayedTasks.begin(); it != delayedTasks.end(); ++it)
        if (static_cast<std::int32_t> (now - it->due) >= 0 &&
            (due == delayedTasks.end() || static_cast<std::int32_t> (it->due - due->due) < 0))
            due = it;

    if (due == delayedTasks.end())
        return false;

    task = std::move (due->task);
    delayedTasks.erase (due);
    return true;
}

int ManualExecutor::runPending()
{
    int count = 0;
    std::function<void()> task;

    while (takeNextDueTask (task))
    {
        task();
        ++count;
    }

    return count;
}

int ManualExecutor::runPosted()
{
    std::deque<std::function<void()>> posted;
    {
        const std::lock_guard<std::mutex> guard (lock);
        posted.swap (tasks);
    }

    for (auto& task : posted)
        task();

    return static_cast<int> (posted.size());
}

int ManualExecutor::getNumWaiting() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (tasks.size() + delayedTasks.size());
}
} // namespace ble
