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
volatile sig_atomic_t started = 0;

// The signal's own default action ends the process, so that whoever sent it sees it end by that signal.
void endAtOnce (int signal)
{
    constexpr char note[] = "Kestrova: ended by a signal during the start; nothing was saved\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, note, sizeof (note) - 1);

    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);
    ::sigaction (signal, &action, nullptr);
    // Held until this handler returns, then it ends the process.
    ::raise (signal);
}

void wakeMessageThread (int signal)
{
    const auto savedErrno = errno;
    if (started == 0)
    {
        endAtOnce (signal);
    }
    else if (writeFd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (writeFd, &byte, 1);
    }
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
    started = 0;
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

void TerminationSignals::startIsOver() noexcept
{
    started = 1;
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
