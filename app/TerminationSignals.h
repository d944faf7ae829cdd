#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// SIGTERM and SIGHUP, as a logout or a service manager sends them, reach the program as a call on the
// message thread, so that it ends as a close of the window does: keys it holds released, state saved.
// The signal only wakes the message loop; nothing else runs inside the handler.
class TerminationSignals
{
public:
    // Message thread; the call runs there, once for the first signal.
    explicit TerminationSignals (std::function<void()> onSignal);
    // Gives both signals their default action back.
    ~TerminationSignals();

private:
    void handleSignal();

    std::function<void()> onSignal;
    int readFd = -1;
    bool delivered = false;

    JUCE_DECLARE_NON_COPYABLE (TerminationSignals)
};
