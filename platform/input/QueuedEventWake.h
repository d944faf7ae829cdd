#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace input
{
// The framework reads its X connection only when the socket has data. One of its requests that waits for
// a reply outside its event callback (a window made or destroyed, an image for painting, the focus asked)
// reads every event that came before the reply into the connection's queue, and nothing looks there until
// the next event comes. With a window manager one soon does; on a quiet display without one, a close
// request can wait for good. While the window is on the desktop, this looks at the queue at each frame of
// its display and, when events wait there with nothing on the socket, sends the window an event of no
// meaning, so that the socket has data again and the framework reads them all. It adds no wake-up of its
// own. Message thread.
class QueuedEventWake
{
public:
    // The window outlives this.
    explicit QueuedEventWake (juce::Component& window);

private:
    void check();

    juce::Component& window;
    unsigned long wakeAtom = 0;
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (QueuedEventWake)
};
} // namespace input
