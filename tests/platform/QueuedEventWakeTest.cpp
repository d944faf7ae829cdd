#include "platform/input/QueuedEventWake.h"
#include "platform/input/X11InputBackend.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// A top-level window that counts the close requests it hears.
class ClosableWindow final : public juce::Component
{
public:
    ClosableWindow()
    {
        setBounds (100, 100, 300, 200);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
        setVisible (true);
    }

    ~ClosableWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        painted = true;
    }
    void userTriedToCloseWindow() override { ++closeRequests; }

    bool painted = false;
    int closeRequests = 0;
};

// As a window tool asks: over a connection of its own, answered by the server before this returns.
void requestClose (const juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto handle = (Window) (juce::pointer_sized_uint) window.getWindowHandle();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = handle;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, handle, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
}

// The framework keeps its display open until the program ends, so the server lives as long.
const PrivateXServer& bareServer()
{
    static const PrivateXServer server;
    return server;
}
} // namespace

// On an X server without a window manager, the close request comes while the framework waits for an
// answer of the server outside its event callback (here: whether the window has the focus), so the
// request is read off the socket into the connection's queue. Nothing else comes after it; the window
// still hears it.
TEST (QueuedEventWake, AWindowHearsACloseRequestReadWhileTheFrameworkWaitedForTheServer)
{
    // The framework opens its display with the first window, here on this server.
    ASSERT_FALSE (bareServer().name.isEmpty());
    setenv ("DISPLAY", bareServer().name.toRawUTF8(), 1);
    const input::WindowProtocolAtoms protocols;

    ClosableWindow window;
    const input::QueuedEventWake wake (window);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return isMappedOnServer (window) && window.painted; }));
    ASSERT_TRUE (messageLoop::deliverPosted (3));
    ASSERT_EQ (window.closeRequests, 0);

    requestClose (window);
    window.getPeer()->isFocused();

    EXPECT_TRUE (messageLoop::runUntil ([&] { return window.closeRequests == 1; }, 10000));
}
