// Compiled alone and without the precompiled header: the framework declares its X connection only to a
// unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "platform/input/FrameworkDisplay.h"
#include "platform/input/KeysAfterHeldClick.h"

// Last: the X library's header for extension writers declares the converters and defines macros of its own.
#include <X11/Xlibint.h>

#include <array>
#include <mutex>
#include <vector>

namespace input
{
// What the event filter asks of the one that lives, on the message thread.
struct HeldKeysAccess
{
    // Long enough for a window manager starved by a busy machine; a click it keeps for itself ends the
    // wait sooner, with the first key typed after its release.
    static void waitAWhileAtMost (KeysAfterHeldClick& keys) { keys.startTimer (3000); }
    static void handOver (KeysAfterHeldClick& keys) { keys.handOver(); }
};

namespace
{
    using Converter = Bool (*) (Display*, XEvent*, xEvent*);

    // The X protocol's numbers: the framework takes the X library's names for them away.
    constexpr int keyDown = 2, keyUp = 3, buttonDown = 4, buttonUp = 5;
    constexpr std::array<int, 4> watchedTypes{keyDown, keyUp, buttonDown, buttonUp};
    constexpr unsigned int anyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

    // Touched by the converters, on whichever thread read the events, and by the message thread.
    struct Held
    {
        std::mutex lock;
        std::array<Converter, 4> previous{};
        // The buttons the program has been told are down.
        unsigned int buttonsDown = 0;
        std::vector<XEvent> keys;
    };

    Held held;
    // The one that lives, as the message thread sees it.
    KeysAfterHeldClick* active = nullptr;

    unsigned int maskOf (unsigned int button)
    {
        return button >= 1 && button <= 5 ? (unsigned int) Button1Mask << (button - 1) : 0;
    }

    Converter previousFor (int type)
    {
        for (std::size_t i = 0; i < watchedTypes.size(); ++i)
            if (watchedTypes[i] == type)
                return held.previous[i];
        return nullptr;
    }

    void handOverLater()
    {
        juce::MessageManager::callAsync (
            []
            {
                if (active != nullptr)
                    HeldKeysAccess::handOver (*active);
            });
    }

    // Xlib turns each key and button event it reads into an XEvent here; one this returns False for
    // never reaches the queue.
    Bool holdKeysBehindClick (Display* display, XEvent* event, xEvent* wire)
    {
        const auto type = wire->u.u.type & 0x7f;
        const auto convert = previousFor (type);
        if (convert == nullptr || !convert (display, event, wire))
            return False;

        const std::lock_guard lock (held.lock);
        if (type == buttonDown || type == buttonUp)
        {
            const auto mask = maskOf (event->xbutton.button);
            held.buttonsDown = type == buttonDown ? held.buttonsDown | mask : held.buttonsDown & ~mask;
            // The click the keys waited for is here: they follow it.
            if (!held.keys.empty())
                handOverLater();
            return True;
        }

        // A button up when the key was typed is up, whoever was told of its release.
        const auto buttons = event->xkey.state & anyButton;
        held.buttonsDown &= buttons;
        const auto clickOnItsWay = (buttons & ~held.buttonsDown) != 0;
        if (held.keys.empty() && !clickOnItsWay)
            return True;

        const auto first = held.keys.empty();
        held.keys.push_back (*event);
        if (first)
            juce::MessageManager::callAsync (
                []
                {
                    if (active != nullptr)
                        HeldKeysAccess::waitAWhileAtMost (*active);
                });
        // A key typed with no button down any more: the click went elsewhere; no reason to wait.
        else if (!clickOnItsWay)
            handOverLater();
        return False;
    }

    // Each goes to the head of the queue: the last first, so that they come out in the order typed.
    void putBack (Display* display, std::vector<XEvent>& keys)
    {
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            XPutBackEvent (display, &*key);
    }
} // namespace

KeysAfterHeldClick::KeysAfterHeldClick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* display = frameworkDisplay();
    if (display == nullptr || active != nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const std::lock_guard heldLock (held.lock);
    for (std::size_t i = 0; i < watchedTypes.size(); ++i)
        held.previous[i] = XESetWireToEvent (display, watchedTypes[i], holdKeysBehindClick);
    active = this;
    installed = true;
}

KeysAfterHeldClick::~KeysAfterHeldClick()
{
    if (!installed)
        return;
    active = nullptr;

    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const std::lock_guard heldLock (held.lock);
    // The keys go back unread: the window they were typed into is going.
    putBack (display, held.keys);
    held.keys.clear();
    for (std::size_t i = 0; i < watchedTypes.size(); ++i)
    {
        // A converter set over ours since stays.
        if (const auto current = XESetWireToEvent (display, watchedTypes[i], held.previous[i]);
            current != holdKeysBehindClick)
            XESetWireToEvent (display, watchedTypes[i], current);
    }
    held.buttonsDown = 0;
}

void KeysAfterHeldClick::timerCallback()
{
    handOver();
}

void KeysAfterHeldClick::handOver()
{
    stopTimer();
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;

    const auto readQueue = [display]
    { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display)); };
    // The click and all else that came before the keys first.
    readQueue();

    std::vector<XEvent> keys;
    {
        const std::lock_guard lock (held.lock);
        keys.swap (held.keys);
    }
    if (keys.empty())
        return;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        putBack (display, keys);
    }
    readQueue();
}
} // namespace input
