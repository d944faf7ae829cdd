#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace input
{
// The framework reads its X connection only when the socket has data, and sleeps in poll otherwise. Any
// call that waits for an answer of the server (the mouse position asked for a paint, an image, the focus, a
// window made), ours or the framework's, in whichever turn of the loop, reads every event that came before
// the answer off the socket into the X library's queue, where poll does not see it: an expose or a key
// then waits for the next event that happens to come, seconds on a quiet display. While this lives, every
// event the X library takes into its queue, whatever call read it, wakes the loop, whose next turn hands
// the queue to the framework's handler of the connection. Message thread; one at a time: a second one while
// one lives does nothing.
class QueuedEventWake
{
public:
    // Opens the framework's display when it is not open yet.
    QueuedEventWake();
    ~QueuedEventWake();

private:
    void handleQueuedEvents() const;

    int wakeFd = -1;

    JUCE_DECLARE_NON_COPYABLE (QueuedEventWake)
};
} // namespace input
