#include "app/TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr std::array handledSignals{SIGTERM, SIGHUP, SIGINT};

// Written by the handler; one process-wide pipe is all a handler can reach.
volatile sig_atomic_t writeFd = -1;

void wakeMessageThread (int)
{
    const auto savedErrno = errno;
    const char byte = 1;
    if (writeFd >= 0) [[maybe_unused]]
        const auto written = ::write (writeFd, &byte, 1);
    errno = savedErrno;
}

void setAction (void (*handler) (int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const auto signal : handledSignals)
        ::sigaction (signal, &action, nullptr);
}
} // namespace

TerminationSignals::TerminationSignals (std::function<void()> onSignalToUse)
    : onSignal (std::move (onSignalToUse))
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readFd = fds[0];
    writeFd = fds[1];
    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int) { handleSignal(); });
    setAction (wakeMessageThread);
}

TerminationSignals::~TerminationSignals()
{
    if (readFd < 0)
        return;

    setAction (SIG_IGN);
    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    const auto fd = writeFd;
    writeFd = -1;
    ::close (fd);
    ::close (readFd);
}

void TerminationSignals::handleSignal()
{
    char bytes[16];
    while (::read (readFd, bytes, sizeof (bytes)) > 0)
    {
    }

    // A second signal while the program is ending changes nothing.
    if (!std::exchange (delivered, true) && onSignal != nullptr)
        onSignal();
}
