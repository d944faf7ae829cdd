#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace input
{
// A window manager that focuses or raises on a click holds the click until it has acted on it (openbox
// holds every click in a window), but lets the keys typed after it go on at once: on a busy machine
// the program then reads "click the plug-in box, Up" as "Up, click", and the Up changes the preset. A key
// tells which mouse buttons were down when it was typed; one typed while a button the program has not
// seen pressed was down waits, with every key after it, until that click has been handled, and then
// reaches whatever the click left in charge. Keys wait at most three seconds: a click the window
// manager keeps for itself (a title bar dragged) never arrives. Message thread; one at a time.
class KeysAfterHeldClick : private juce::Timer
{
public:
    // Opens the framework's display when it is not open yet.
    KeysAfterHeldClick();
    ~KeysAfterHeldClick() override;

private:
    friend struct HeldKeysAccess;

    void timerCallback() override;
    // The framework handles what came before the held keys, then the keys themselves.
    void handOver();

    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (KeysAfterHeldClick)
};
} // namespace input
