#include "processor/MessageLoopTurns.h"

#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
// A descriptor of the message loop's own whose callback the test gives: what a click does when it opens
// a menu or a chooser, which run a modal loop inside the loop's turn.
class ReadyDescriptor
{
public:
    explicit ReadyDescriptor (std::function<void()> onReady)
        : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
        , callback (std::move (onReady))
    {
        juce::LinuxEventLoop::registerFdCallback (fd,
                                                  [this] (int)
                                                  {
                                                      std::uint64_t count = 0;
                                                      if (::read (fd, &count, sizeof (count)) > 0)
                                                          callback();
                                                  });
    }

    ~ReadyDescriptor()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        ::close (fd);
    }

    void raise() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
    }

private:
    const int fd;
    const std::function<void()> callback;
};

// Runs the loop nested, as a modal loop does.
void runNestedLoop()
{
    for (int turn = 0; turn < 5; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}
} // namespace

TEST (MessageLoopTurns, EachRequestRunsTheWorkOnceInALaterTurn)
{
    int runs = 0;
    const MessageLoopTurns turns ([&] { ++runs; });

    turns.request();
    turns.request();
    EXPECT_EQ (runs, 0);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return runs > 0; }));
    ASSERT_TRUE (messageLoop::deliverPosted (3));
    EXPECT_EQ (runs, 1);

    turns.request();
    ASSERT_TRUE (messageLoop::runUntil ([&] { return runs == 2; }));
}

// The loop's turn that calls a click's callback also holds the turns' callback when both were ready. The
// click may run a modal loop, and the turns may end inside it (a bank load that finishes while the
// "Load new" chooser is open): the outer turn then goes on to call what the turns left. It must find
// nothing freed, and run no work of turns that have gone.
TEST (MessageLoopTurns, TurnsThatEndInsideAModalLoopLeaveTheOuterTurnSound)
{
    struct Case
    {
        const char* name;
        // Whether the turns end by their own work in the nested loop, or from the click's callback.
        bool endByOwnWork;
    };
    for (const auto& c : {Case{"ended by the click", false}, Case{"ended by their own work", true}})
    {
        SCOPED_TRACE (c.name);
        int runsAfterEnd = 0;
        std::unique_ptr<MessageLoopTurns> turns;
        bool clicked = false;
        // Registered before the turns are made: a descriptor made later comes after it in the loop's turn.
        const ReadyDescriptor click (
            [&]
            {
                clicked = true;
                if (!c.endByOwnWork)
                    turns.reset();
                else
                    turns->request();
                runNestedLoop();
            });
        turns = std::make_unique<MessageLoopTurns> (
            [&]
            {
                if (turns == nullptr)
                    ++runsAfterEnd;
                if (c.endByOwnWork && clicked)
                    turns.reset();
            });

        click.raise();
        turns->request();
        ASSERT_TRUE (messageLoop::runUntil ([&] { return clicked; }));
        ASSERT_TRUE (messageLoop::deliverPosted (3));

        EXPECT_EQ (turns, nullptr);
        EXPECT_EQ (runsAfterEnd, 0);
    }
}
