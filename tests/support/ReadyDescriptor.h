#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <sys/eventfd.h>
#include <unistd.h>

// A descriptor the message loop polls, with the callback the test gives: what a click does when it opens a
// menu or a chooser, which run a modal loop inside the loop's turn. Raised, it is ready until its callback
// has run once.
class ReadyDescriptor
{
public:
    explicit ReadyDescriptor (std::function<void()> onReady = [] {})
        : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
        , callback (std::move (onReady))
    {
        juce::LinuxEventLoop::registerFdCallback (fd,
                                                  [this] (int)
                                                  {
                                                      std::uint64_t count = 0;
                                                      if (::read (fd, &count, sizeof (count)) > 0)
                                                      {
                                                          ++calls;
                                                          callback();
                                                      }
                                                  });
    }

    ~ReadyDescriptor()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        ::close (fd);
    }

    ReadyDescriptor (const ReadyDescriptor&) = delete;
    ReadyDescriptor& operator= (const ReadyDescriptor&) = delete;

    void raise() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
    }

    // How often it was ready when its callback ran.
    int calls = 0;

private:
    const int fd;
    const std::function<void()> callback;
};

// Runs the loop nested, as a modal loop does.
inline void runNestedLoop()
{
    for (int turn = 0; turn < 5; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}
