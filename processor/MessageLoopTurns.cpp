#include "processor/MessageLoopTurns.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct MessageLoopTurns::Requester
{
    std::function<void()> work;
    bool requested = false;
};

// One event counter that the message loop polls for every MessageLoopTurns, registered once and kept for as
// long as the loop runs. The framework's loop gathers the callbacks of the descriptors ready in a turn into
// a list of its own, then calls them; a callback that runs a modal loop (a click that opens a menu or a
// chooser) has that list emptied and filled again inside it, and the outer turn then goes on calling
// through what it had gathered. A callback unregistered meanwhile (turns ending while the chooser is open)
// has been freed by then. This one never is: called late, it finds nothing requested.
class MessageLoopTurns::Source final : private juce::DeletedAtShutdown
{
public:
    Source()
        : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { runRequested(); });
    }

    ~Source() override
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        ::close (fd);
        clearSingletonInstance();
    }

    void request (const std::shared_ptr<Requester>& requester)
    {
        if (!std::exchange (requester->requested, true))
            due.push_back (requester);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Source)

private:
    void runRequested()
    {
        std::uint64_t count = 0;
        if (::read (fd, &count, sizeof (count)) != (ssize_t) sizeof (count) || count == 0)
            return;
        // What was requested until now; requests made by the work wait for a later turn. A work may run a
        // modal loop, in which this is called again.
        for (const auto& weak : std::exchange (due, {}))
            if (const auto requester = weak.lock();
                requester != nullptr && std::exchange (requester->requested, false))
                requester->work();
    }

    const int fd;
    std::vector<std::weak_ptr<Requester>> due;

    JUCE_DECLARE_NON_COPYABLE (Source)
};

JUCE_IMPLEMENT_SINGLETON (MessageLoopTurns::Source)

MessageLoopTurns::MessageLoopTurns (std::function<void()> work)
    : requester (std::make_shared<Requester> (Requester{std::move (work)}))
{
}

MessageLoopTurns::~MessageLoopTurns()
{
    // A work under way holds its requester until it returns: nothing requested runs once this has gone.
    requester->requested = false;
}

void MessageLoopTurns::request() const
{
    Source::getInstance()->request (requester);
}
