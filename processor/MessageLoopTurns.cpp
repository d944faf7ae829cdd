#include "processor/MessageLoopTurns.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// An event counter the message loop polls: readable from a request until the turn it was taken in.
class MessageLoopTurns::Signal
{
public:
    Signal()
        : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~Signal() { ::close (fd); }

    void raise() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
    }

    bool take() const
    {
        std::uint64_t count = 0;
        return ::read (fd, &count, sizeof (count)) == (ssize_t) sizeof (count) && count > 0;
    }

    const int fd;

    JUCE_DECLARE_NON_COPYABLE (Signal)
};

MessageLoopTurns::MessageLoopTurns (std::function<void()> work)
    : signal (std::make_shared<Signal>())
    , alive (std::make_shared<bool> (true))
{
    // The loop keeps its copy of the callback for the turn it calls it in, also when this goes meanwhile:
    // the copy holds the descriptor open and asks whether this still lives.
    juce::LinuxEventLoop::registerFdCallback (
        signal->fd,
        [turnSignal = signal, stillAlive = alive, turnWork = std::move (work)] (int)
        {
            if (turnSignal->take() && *stillAlive)
                turnWork();
        });
}

MessageLoopTurns::~MessageLoopTurns()
{
    *alive = false;
    juce::LinuxEventLoop::unregisterFdCallback (signal->fd);
}

void MessageLoopTurns::request() const
{
    signal->raise();
}
