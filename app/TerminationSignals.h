#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// SIGTERM and SIGHUP, as a logout or a service manager sends them, and SIGINT, as Ctrl+C in a terminal
// sends it, reach the program as a call on the message thread, so that it ends as a close of the window
// does: keys it holds released, state saved. They replace the framework's own SIGINT handler, which
// would end the loop without saving. The signal only wakes the message loop; nothing else runs inside
// the handler.
//
// Until the start is over they end the program on the spot instead: the session is not whole before its
// window is built, so there is nothing to save, and the message loop that would answer may be a long
// start away (a preset of thousands of mappings).
class TerminationSignals
{
public:
    // Message thread; the call runs there, once for the first signal after the start.
    explicit TerminationSignals (std::function<void()> onSignal);
    // The program is ending from here on: the signals are ignored, so that a second one (a logout sends
    // SIGHUP, then SIGTERM) cannot cut short the shut-down under way, with its key releases and saves.
    ~TerminationSignals();

    // The session is whole and the message loop is about to run: a signal from here on is a request to
    // close. Message thread.
    void startIsOver() noexcept;

private:
    void handleSignal();

    std::function<void()> onSignal;
    int readFd = -1;
    bool delivered = false;

    JUCE_DECLARE_NON_COPYABLE (TerminationSignals)
};
