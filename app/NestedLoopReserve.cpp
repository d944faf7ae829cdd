#include "app/NestedLoopReserve.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

NestedLoopReserve::NestedLoopReserve()
{
    for (auto& descriptor : descriptors)
    {
        // Ready until its callback has read it, in the loop's next turn.
        descriptor = eventfd (1, EFD_NONBLOCK | EFD_CLOEXEC);
        if (descriptor < 0)
            continue;
        juce::LinuxEventLoop::registerFdCallback (descriptor,
                                                  [] (int fd)
                                                  {
                                                      std::uint64_t count = 0;
                                                      [[maybe_unused]] const auto read =
                                                          ::read (fd, &count, sizeof (count));
                                                  });
    }
}

NestedLoopReserve::~NestedLoopReserve()
{
    for (const auto descriptor : descriptors)
    {
        if (descriptor < 0)
            continue;
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        ::close (descriptor);
    }
}
