#include "platform/input/X11InputBackend.h"

#include "platform/input/X11KeySymbols.h"

#include <juce_events/juce_events.h>

#include "platform/input/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace input
{
namespace
{
    bool isTestDevice (Display* display, XDevice* device, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        auto isTest = false;
        if (XGetDeviceProperty (display, device, property, 0, 1, False, AnyPropertyType, &type, &format,
                                &count, &remaining, &data) == Success &&
            data != nullptr)
        {
            isTest = format == 8 && count == 1 && data[0] != 0;
            XFree (data);
        }
        return isTest;
    }

    std::vector<KeyId> keysDownOn (Display* display, XDevice* device)
    {
        std::vector<KeyId> keys;
        auto* deviceState = XQueryDeviceState (display, device);
        if (deviceState == nullptr)
            return keys;

        auto* inputClass = deviceState->data;
        for (int i = 0; i < deviceState->num_classes && inputClass != nullptr; ++i)
        {
            if (inputClass->c_class == KeyClass)
            {
                const auto* keyState = reinterpret_cast<const XKeyState*> (inputClass);
                for (KeyId key = 0; key < 256; ++key)
                    if ((keyState->keys[key / 8] & (1 << (key % 8))) != 0)
                        keys.push_back (key);
            }
            inputClass =
                reinterpret_cast<XInputClass*> (reinterpret_cast<char*> (inputClass) + inputClass->length);
        }
        XFreeDeviceState (deviceState);
        return keys;
    }
} // namespace

ErrorTrap::ErrorTrap (Display* displayToTrap)
    : display (displayToTrap)
{
    XSync (display, False);
    trapped = display;
    previous = XSetErrorHandler (handle);
}

ErrorTrap::~ErrorTrap()
{
    XSync (display, False);
    XSetErrorHandler (previous);
    trapped = nullptr;
}

int ErrorTrap::handle (Display* source, XErrorEvent* error)
{
    if (source == trapped)
        return 0;
    return previous != nullptr ? previous (source, error) : 0;
}

X11InputBackend::Connection::Connection (const juce::String& displayName, LogSink logToUse)
    : log (std::move (logToUse))
{
    display = XOpenDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8());
    if (display == nullptr)
    {
        log ("No X display: keyboard listening, key simulation and window functions are off");
        return;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        log ("The X server has no XTest extension: simulated keys are not sent");

    // A key held down repeats as presses alone, so that its one release means it is up.
    XkbSetDetectableAutoRepeat (display, True, nullptr);
    spareKeys.emplace (display);

    root = DefaultRootWindow (display);
    const auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
    netActiveWindow = atom ("_NET_ACTIVE_WINDOW");
    netClientList = atom ("_NET_CLIENT_LIST");
    netClientListStacking = atom ("_NET_CLIENT_LIST_STACKING");
    netRestackWindow = atom ("_NET_RESTACK_WINDOW");
    netSupportingWmCheck = atom ("_NET_SUPPORTING_WM_CHECK");
    netWmName = atom ("_NET_WM_NAME");
    netWmPid = atom ("_NET_WM_PID");
    utf8String = atom ("UTF8_STRING");

    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { drainEvents(); });
}

X11InputBackend::Connection::~Connection()
{
    if (display == nullptr)
        return;

    cancelPendingUpdate();
    spareKeys.reset();
    juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
    XCloseDisplay (display);
}

void X11InputBackend::Connection::drainQueuedEventsLater()
{
    if (XQLength (display) > 0)
        triggerAsyncUpdate();
}

void X11InputBackend::Connection::handleAsyncUpdate()
{
    drainEvents();
}

void X11InputBackend::Connection::drainEvents()
{
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
        if (event.type == MappingNotify)
            XRefreshKeyboardMapping (&event.xmapping);
        else if ((event.type == KeyPress || event.type == KeyRelease) && sink != nullptr)
            sink (X11KeySymbols::translate (XLookupKeysym (&event.xkey, 0), event.type == KeyPress,
                                            event.xkey.keycode));
    }
}

// The slave keyboard XTest types through; the server marks it with a property of its own.
std::vector<KeyId> X11InputBackend::Connection::keysDownOnTestDevice()
{
    std::vector<KeyId> keys;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension (display, "XInputExtension", &opcode, &event, &error))
        return keys;

    const auto testDeviceProperty = XInternAtom (display, "XTEST Device", True);
    int count = 0;
    auto* devices = XListInputDevices (display, &count);
    if (devices == nullptr || testDeviceProperty == None)
    {
        if (devices != nullptr)
            XFreeDeviceList (devices);
        return keys;
    }

    const ErrorTrap trap (display);
    for (int i = 0; i < count && keys.empty(); ++i)
    {
        if (devices[i].use != IsXExtensionKeyboard)
            continue;
        auto* device = XOpenDevice (display, devices[i].id);
        if (device == nullptr)
            continue;
        if (isTestDevice (display, device, testDeviceProperty))
            keys = keysDownOn (display, device);
        XCloseDevice (display, device);
    }
    XFreeDeviceList (devices);
    return keys;
}

X11InputBackend::X11InputBackend (const juce::String& displayName, LogSink log)
    : connection (std::make_unique<Connection> (displayName, std::move (log)))
{
}

X11InputBackend::~X11InputBackend() = default;

bool X11InputBackend::isConnected() const
{
    return connection->display != nullptr;
}

void X11InputBackend::setKeyEventSink (std::function<void (const KeyEvent&)> sink)
{
    connection->sink = std::move (sink);
}

bool X11InputBackend::grabKeyboard()
{
    auto* display = connection->display;
    if (display == nullptr)
        return false;

    // A grab, unlike the observing extensions, keeps the keys from every other application.
    const auto result =
        XGrabKeyboard (display, connection->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    connection->drainQueuedEventsLater();
    return result == GrabSuccess;
}

void X11InputBackend::ungrabKeyboard()
{
    if (auto* display = connection->display)
    {
        // Wait until the server has let go: a client that grabs right after must find the keyboard free.
        XUngrabKeyboard (display, CurrentTime);
        XSync (display, False);
    }
}

KeyId X11InputBackend::keyForKeyCode (int keyCode)
{
    const auto keysym = X11KeySymbols::keysymForKeyCode (keyCode);
    if (connection->display == nullptr || keysym == 0)
        return 0;
    const auto key = connection->spareKeys->keyFor (keysym);
    connection->drainQueuedEventsLater();
    return key;
}

bool X11InputBackend::canSendKeyCode (int keyCode)
{
    const auto keysym = X11KeySymbols::keysymForKeyCode (keyCode);
    if (connection->display == nullptr || keysym == 0)
        return false;
    const auto canSend = connection->spareKeys->canType (keysym);
    connection->drainQueuedEventsLater();
    return canSend;
}

KeyId X11InputBackend::keyForModifier (int flag)
{
    const auto keysym = X11KeySymbols::keysymForModifier (flag);
    return connection->display != nullptr && keysym != 0 ? XKeysymToKeycode (connection->display, keysym) : 0;
}

KeyId X11InputBackend::keyForMediaKey (int number)
{
    const auto keysym = X11KeySymbols::keysymForMediaKey (number);
    return connection->display != nullptr && keysym != 0 ? XKeysymToKeycode (connection->display, keysym) : 0;
}

void X11InputBackend::sendKey (KeyId key, bool down)
{
    if (auto* display = connection->display; display != nullptr && key != 0)
    {
        XTestFakeKeyEvent (display, key, down ? True : False, CurrentTime);
        XFlush (display);
    }
}

void X11InputBackend::returnSpareKeys()
{
    auto& x = *connection;
    if (x.display == nullptr)
        return;
    std::vector<KeyCode> down;
    for (const auto key : x.keysDownOnTestDevice())
        down.push_back ((KeyCode) key);
    x.spareKeys->giveBack (down);
    x.drainQueuedEventsLater();
}

std::vector<KeyId> X11InputBackend::getKeysDown()
{
    auto& x = *connection;
    if (x.display == nullptr)
        return {};

    char keymap[32] = {};
    XQueryKeymap (x.display, keymap);
    x.drainQueuedEventsLater();

    std::vector<KeyId> keys;
    for (KeyId key = 0; key < 256; ++key)
        if ((keymap[key / 8] & (1 << (key % 8))) != 0)
            keys.push_back (key);
    return keys;
}

std::vector<KeyId> X11InputBackend::getSentKeysDown()
{
    auto& x = *connection;
    if (x.display == nullptr)
        return {};
    auto keys = x.keysDownOnTestDevice();
    x.drainQueuedEventsLater();
    return keys;
}

juce::String X11InputBackend::getDisplayName()
{
    return connection->display != nullptr ? juce::String (DisplayString (connection->display))
                                          : juce::String();
}

juce::String X11InputBackend::getKeyName (KeyId key)
{
    const auto* name = connection->display != nullptr && key < 256
                           ? XKeysymToString (XkbKeycodeToKeysym (connection->display, (KeyCode) key, 0, 0))
                           : nullptr;
    return name != nullptr ? juce::String (name) : juce::String (key);
}
} // namespace input
