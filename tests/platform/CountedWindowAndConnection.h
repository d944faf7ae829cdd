#pragma once

// Goes after the test framework's header, which the macros of X11's (None, Bool) break.

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

// A top-level window that counts its paints: one comes once the window has handled what came before.
class CountedWindow : public juce::Component
{
public:
    CountedWindow (juce::Rectangle<int> bounds, int desktopStyle)
    {
        setBounds (bounds);
        addToDesktop (desktopStyle);
        setVisible (true);
    }

    ~CountedWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        ++paints;
    }

    Window handle() const { return (Window) (juce::pointer_sized_uint) getWindowHandle(); }

    int paints = 0;
};

// A connection of its own to the X server, as another program has: the server has answered each step before
// it returns.
class ServerConnection
{
public:
    ServerConnection()
        : display (XOpenDisplay (nullptr))
    {
    }
    ~ServerConnection() { XCloseDisplay (display); }

    Display* const display;

    JUCE_DECLARE_NON_COPYABLE (ServerConnection)
};

// The window manager and the user's pointer.
class WindowManagerStandIn : public ServerConnection
{
public:
    void focus (const CountedWindow& window) const
    {
        XSetInputFocus (display, window.handle(), RevertToParent, CurrentTime);
        XSync (display, False);
    }

    // Comes after all sent before it; the window paints once it has handled them.
    void expose (const CountedWindow& window) const
    {
        XEvent event{};
        event.xexpose.type = Expose;
        event.xexpose.window = window.handle();
        event.xexpose.width = 10;
        event.xexpose.height = 10;
        XSendEvent (display, window.handle(), False, ExposureMask, &event);
        XSync (display, False);
    }
};
