#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// What the X server, not the program, says of a window: under a window manager a native window can
// show while its component believes it hidden.

// Whether the component's native window is mapped.
bool isMappedOnServer (const juce::Component& component);

// Runs the message loop until the window manager has answered every map request made so far: it
// answers them in order, so a window mapped now shows only after all of them. False at the bound.
bool waitForTheWindowManager();

// Runs the message loop until the window manager shows the window and the server gives it the input
// focus, asking for it as a user's click would; false at the bound. A window that has the focus only
// before the window manager frames it loses it again, and with it the program's open menus.
bool activateOnServer (juce::Component& window);

// Whether the server gives the input focus to the component's window or one inside it, asked on a connection
// of its own.
bool hasFocusOnServer (const juce::Component& component);

// Runs the message loop until the window manager activates the component's window of its own accord, as it
// does a window that opens: the server gives the input focus to that window or one inside it. Asked on a
// connection of its own, so that the framework's connection reads its events as in the program. False at the
// bound.
bool waitForActivationOnServer (const juce::Component& component);

// The component's native window's title properties: the standard UTF-8 one window lists read, then
// the older one.
std::pair<juce::String, juce::String> titlesOnServer (const juce::Component& component);

// Asks the X server to move the component's native window, as a window manager placing it does: the
// window manager moves it, and the program hears it afterwards.
void moveOnServer (const juce::Component& component, juce::Point<int> position);

// Makes the atoms a window manager would have made, which the framework's windows then use: on a server with
// none it asks for atoms that do not exist.
void makeWindowManagerAtomsOnServer();

// Where the X server has put the top-left corner of the component's native window, in root
// coordinates: inside the window manager's frame, whatever the component believes.
juce::Point<int> originOnServer (const juce::Component& component);

// Stops the display's window manager for as long as this lives, as a starved one answers nothing: a window
// the program shows stays unmapped and the input focus stays where it is, so keys typed meanwhile go to the
// window that had the focus. Nothing happens where no window manager says who it is.
class StoppedWindowManager
{
public:
    StoppedWindowManager();
    ~StoppedWindowManager();

    // Whether the window manager was found and stopped.
    bool isStopped() const { return pid > 0; }

private:
    int pid = 0;

    JUCE_DECLARE_NON_COPYABLE (StoppedWindowManager)
};
