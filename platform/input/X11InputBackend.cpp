#include "platform/input/X11InputBackend.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace input
{
namespace
{
    struct NamedKey
    {
        unsigned long keysym;
        int keyCode;
    };

    // Keys reported and typed by the framework's own constants. Built before Xlib's headers, whose
    // KeyPress macro would hide the framework's class.
    std::vector<NamedKey> makeNamedKeys()
    {
        std::vector<NamedKey> keys{
            {XK_Left, juce::KeyPress::leftKey},
            {XK_Right, juce::KeyPress::rightKey},
            {XK_Up, juce::KeyPress::upKey},
            {XK_Down, juce::KeyPress::downKey},
            {XK_Page_Up, juce::KeyPress::pageUpKey},
            {XK_Page_Down, juce::KeyPress::pageDownKey},
            {XK_Home, juce::KeyPress::homeKey},
            {XK_End, juce::KeyPress::endKey},
            {XK_Delete, juce::KeyPress::deleteKey},
            {XK_Insert, juce::KeyPress::insertKey},
            {XK_Return, juce::KeyPress::returnKey},
            {XK_Escape, juce::KeyPress::escapeKey},
            {XK_BackSpace, juce::KeyPress::backspaceKey},
            {XK_Tab, juce::KeyPress::tabKey},
            {XK_space, juce::KeyPress::spaceKey},
        };

        const int functionKeys[] = {
            juce::KeyPress::F1Key,  juce::KeyPress::F2Key,  juce::KeyPress::F3Key,  juce::KeyPress::F4Key,
            juce::KeyPress::F5Key,  juce::KeyPress::F6Key,  juce::KeyPress::F7Key,  juce::KeyPress::F8Key,
            juce::KeyPress::F9Key,  juce::KeyPress::F10Key, juce::KeyPress::F11Key, juce::KeyPress::F12Key,
            juce::KeyPress::F13Key, juce::KeyPress::F14Key, juce::KeyPress::F15Key, juce::KeyPress::F16Key,
            juce::KeyPress::F17Key, juce::KeyPress::F18Key, juce::KeyPress::F19Key, juce::KeyPress::F20Key,
            juce::KeyPress::F21Key, juce::KeyPress::F22Key, juce::KeyPress::F23Key, juce::KeyPress::F24Key,
        };
        for (unsigned long i = 0; i < std::size (functionKeys); ++i)
            keys.push_back ({XK_F1 + i, functionKeys[i]});
        return keys;
    }

    const std::vector<NamedKey>& namedKeys()
    {
        static const auto keys = makeNamedKeys();
        return keys;
    }

    constexpr NamedKey modifierKeys[] = {
        {XK_Shift_L, juce::ModifierKeys::shiftModifier},
        {XK_Shift_R, juce::ModifierKeys::shiftModifier},
        {XK_Control_L, juce::ModifierKeys::ctrlModifier},
        {XK_Control_R, juce::ModifierKeys::ctrlModifier},
        {XK_Alt_L, juce::ModifierKeys::altModifier},
        {XK_Alt_R, juce::ModifierKeys::altModifier},
        {XK_ISO_Level3_Shift, juce::ModifierKeys::altModifier},
    };

    constexpr unsigned long mediaKeys[] = {XF86XK_AudioMute, XF86XK_AudioRaiseVolume, XF86XK_AudioLowerVolume,
                                           XF86XK_AudioPlay, XF86XK_AudioNext,        XF86XK_AudioPrev};

    KeyEvent translate (unsigned long keysym, bool isPress, KeyId key)
    {
        KeyEvent event;
        event.isPress = isPress;
        event.key = key;

        for (const auto& key : modifierKeys)
            if (key.keysym == keysym)
                event.modifierFlag = key.keyCode;

        if (keysym >= XK_a && keysym <= XK_z)
            event.keyCode = (int) (keysym - XK_a) + 'A';
        else if (keysym > XK_space && keysym <= XK_asciitilde)
            event.keyCode = (int) keysym;
        else
            for (const auto& key : namedKeys())
                if (key.keysym == keysym)
                    event.keyCode = key.keyCode;
        return event;
    }

    unsigned long keysymForKeyCode (int keyCode)
    {
        if (keyCode > ' ' && keyCode <= '~')
            return (unsigned long) keyCode;

        for (const auto& key : namedKeys())
            if (key.keyCode == keyCode)
                return key.keysym;
        return 0;
    }
} // namespace
} // namespace input

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

namespace input
{
namespace
{
    // Turns the errors of one display into a count while alive, so that a window that vanished between
    // listing and use ends a request, not the process. Other displays keep the handler they had.
    class ErrorTrap
    {
    public:
        explicit ErrorTrap (Display* displayToTrap)
            : display (displayToTrap)
        {
            XSync (display, False);
            trapped = display;
            previous = XSetErrorHandler (handle);
        }

        ~ErrorTrap()
        {
            XSync (display, False);
            XSetErrorHandler (previous);
            trapped = nullptr;
        }

    private:
        static int handle (Display* source, XErrorEvent* error)
        {
            if (source == trapped)
                return 0;
            return previous != nullptr ? previous (source, error) : 0;
        }

        Display* const display;
        static inline Display* trapped = nullptr;
        static inline XErrorHandler previous = nullptr;
    };
} // namespace

struct X11InputBackend::Connection final : private juce::AsyncUpdater
{
    Connection (const juce::String& displayName, LogSink logToUse)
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

        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display),
                                                  [this] (int) { drainEvents(); });
    }

    ~Connection() override
    {
        if (display == nullptr)
            return;

        cancelPendingUpdate();
        returnSpareKeys();
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        XCloseDisplay (display);
    }

    // Replies read by a request can leave key events queued with nothing left to read on the socket.
    void drainQueuedEventsLater()
    {
        if (XQLength (display) > 0)
            triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override { drainEvents(); }

    void drainEvents()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping (&event.xmapping);
            else if ((event.type == KeyPress || event.type == KeyRelease) && sink != nullptr)
                sink (translate (XLookupKeysym (&event.xkey, 0), event.type == KeyPress, event.xkey.keycode));
        }
    }

    std::vector<unsigned long> windowProperty (Window window, Atom property, Atom type)
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;

        if (XGetWindowProperty (display, window, property, 0, 65536, False, type, &actualType, &format,
                                &count, &remaining, &data) == Success &&
            data != nullptr)
        {
            if (actualType == type && format == 32)
                values.assign (reinterpret_cast<unsigned long*> (data),
                               reinterpret_cast<unsigned long*> (data) + count);
            XFree (data);
        }
        return values;
    }

    juce::String textProperty (Window window, Atom property, Atom type)
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        juce::String text;

        if (XGetWindowProperty (display, window, property, 0, 65536, False, type, &actualType, &format,
                                &count, &remaining, &data) == Success &&
            data != nullptr)
        {
            if (actualType == type && format == 8)
                text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
            XFree (data);
        }
        return text;
    }

    bool hasWindowManager() { return !windowProperty (root, netSupportingWmCheck, XA_WINDOW).empty(); }

    void sendToWindowManager (Atom type, Window window, long first, long second, long third)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        event.xclient.data.l[2] = third;
        XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    // To the very top (Above) or bottom (Below) of the stack, as far as the window manager lets it.
    void restack (Window window, long detail)
    {
        sendToWindowManager (netRestackWindow, window, 2, None, detail);
    }

    // 0 when the window is gone.
    Window parentOf (Window window)
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree (display, window, &rootReturn, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            XFree (children);
        return parent;
    }

    Window topLevelOf (Window window)
    {
        for (;;)
        {
            const auto parent = parentOf (window);
            if (parent == 0 || parent == root)
                return parent == 0 ? 0 : window;
            window = parent;
        }
    }

    // The managed window that holds the keyboard focus; 0 when the focus is in none of them.
    Window managedWindowWithFocus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        const auto managed = windowProperty (root, netClientList, XA_WINDOW);
        for (auto w = focus; w != None && w != PointerRoot && w != root; w = parentOf (w))
            if (std::find (managed.begin(), managed.end(), w) != managed.end())
                return w;
        return 0;
    }

    // A key code of the map that has no symbol and that no spare key of ours took yet.
    std::optional<KeyCode> findSpareKeyCode()
    {
        int first = 0, last = 0;
        XDisplayKeycodes (display, &first, &last);
        int perCode = 0;
        auto* symbols = XGetKeyboardMapping (display, (KeyCode) first, last - first + 1, &perCode);
        if (symbols == nullptr)
            return std::nullopt;

        std::optional<KeyCode> spare;
        // From the top: the low codes are the ones keyboards have.
        for (auto code = last; code >= first && !spare; --code)
        {
            const auto* codeSymbols = symbols + (code - first) * perCode;
            const auto unused = std::all_of (codeSymbols, codeSymbols + perCode,
                                             [] (KeySym symbol) { return symbol == NoSymbol; });
            const auto lent = std::any_of (spareKeys.begin(), spareKeys.end(),
                                           [code] (const SpareKey& k) { return k.code == code; });
            if (unused && !lent)
                spare = (KeyCode) code;
        }
        XFree (symbols);
        return spare;
    }

    KeyId lendSpareKey (unsigned long keysym)
    {
        for (const auto& key : spareKeys)
            if (key.keysym == keysym)
                return key.code;

        const auto code = findSpareKeyCode();
        if (!code)
            return 0;
        auto symbol = (KeySym) keysym;
        XChangeKeyboardMapping (display, *code, 1, &symbol, 1);
        XSync (display, False);
        spareKeys.push_back ({keysym, *code});
        return *code;
    }

    // The map is left as it was found.
    void returnSpareKeys()
    {
        for (const auto& key : spareKeys)
        {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping (display, key.code, 1, &none, 1);
        }
        if (!spareKeys.empty())
            XSync (display, False);
        spareKeys.clear();
    }

    // The slave keyboard XTest types through; the server marks it with a property of its own.
    std::vector<KeyId> keysDownOnTestDevice()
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
            if (isTestDevice (device, testDeviceProperty))
                keys = keysDownOn (device);
            XCloseDevice (display, device);
        }
        XFreeDeviceList (devices);
        return keys;
    }

    bool isTestDevice (XDevice* device, Atom property)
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

    std::vector<KeyId> keysDownOn (XDevice* device)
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

    struct SpareKey
    {
        unsigned long keysym;
        KeyCode code;
    };

    Display* display = nullptr;
    Window root = 0;
    LogSink log;
    // Keys the map lacked, lent a spare key code each.
    std::vector<SpareKey> spareKeys;
    std::function<void (const KeyEvent&)> sink;
    Atom netActiveWindow = 0, netClientList = 0, netClientListStacking = 0, netRestackWindow = 0,
         netSupportingWmCheck = 0, netWmName = 0, netWmPid = 0, utf8String = 0;
};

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
    const auto keysym = keysymForKeyCode (keyCode);
    if (connection->display == nullptr || keysym == 0)
        return 0;
    if (const auto key = XKeysymToKeycode (connection->display, keysym); key != 0)
        return key;
    const auto key = connection->lendSpareKey (keysym);
    connection->drainQueuedEventsLater();
    return key;
}

bool X11InputBackend::canSendKeyCode (int keyCode)
{
    auto& x = *connection;
    const auto keysym = keysymForKeyCode (keyCode);
    if (x.display == nullptr || keysym == 0)
        return false;
    const auto lent = std::any_of (x.spareKeys.begin(), x.spareKeys.end(),
                                   [keysym] (const auto& key) { return key.keysym == keysym; });
    const auto canSend =
        XKeysymToKeycode (x.display, keysym) != 0 || lent || x.findSpareKeyCode().has_value();
    x.drainQueuedEventsLater();
    return canSend;
}

KeyId X11InputBackend::keyForModifier (int flag)
{
    const auto keysym = flag == juce::ModifierKeys::shiftModifier  ? XK_Shift_L
                        : flag == juce::ModifierKeys::ctrlModifier ? XK_Control_L
                        : flag == juce::ModifierKeys::altModifier  ? XK_Alt_L
                                                                   : 0;
    return connection->display != nullptr && keysym != 0 ? XKeysymToKeycode (connection->display, keysym) : 0;
}

KeyId X11InputBackend::keyForMediaKey (int number)
{
    if (connection->display == nullptr || number < 0 || number >= (int) std::size (mediaKeys))
        return 0;
    return XKeysymToKeycode (connection->display, mediaKeys[number]);
}

void X11InputBackend::sendKey (KeyId key, bool down)
{
    if (auto* display = connection->display; display != nullptr && key != 0)
    {
        XTestFakeKeyEvent (display, key, down ? True : False, CurrentTime);
        XFlush (display);
    }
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

std::vector<WindowId> X11InputBackend::getVisibleWindows()
{
    auto& x = *connection;
    if (x.display == nullptr)
        return {};

    const ErrorTrap trap (x.display);
    std::vector<unsigned long> bottomFirst;
    if (x.hasWindowManager())
        bottomFirst = x.windowProperty (x.root, x.netClientListStacking, XA_WINDOW);

    if (bottomFirst.empty())
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (x.display, x.root, &rootReturn, &parent, &children, &count) && children != nullptr)
        {
            bottomFirst.assign (children, children + count);
            XFree (children);
        }
    }

    std::vector<WindowId> windows;
    for (auto it = bottomFirst.rbegin(); it != bottomFirst.rend(); ++it)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (x.display, *it, &attributes) && attributes.map_state == IsViewable &&
            attributes.c_class == InputOutput && !attributes.override_redirect)
            windows.push_back (*it);
    }
    x.drainQueuedEventsLater();
    return windows;
}

juce::String X11InputBackend::getWindowTitle (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return {};

    const ErrorTrap trap (x.display);
    auto title = x.textProperty (window, x.netWmName, x.utf8String);
    if (title.isEmpty())
    {
        XTextProperty property{};
        if (XGetWMName (x.display, window, &property) && property.value != nullptr)
        {
            // STRING is Latin-1; anything else is taken as UTF-8.
            if (property.encoding == XA_STRING)
                for (unsigned long i = 0; i < property.nitems; ++i)
                    title += juce::String::charToString ((juce::juce_wchar) property.value[i]);
            else
                title = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value),
                                                (int) property.nitems);
            XFree (property.value);
        }
    }
    x.drainQueuedEventsLater();
    return title;
}

WindowProtocolAtoms::WindowProtocolAtoms()
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
        return;

    for (const auto* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"})
        XInternAtom (x, name, False);
    XSync (x, False);
}

WindowProtocolAtoms::~WindowProtocolAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void X11InputBackend::setWindowTitle (WindowId window, const juce::String& title)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return;

    const ErrorTrap trap (x.display);
    const auto* text = title.toRawUTF8();
    XChangeProperty (x.display, window, x.netWmName, x.utf8String, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (text), (int) std::strlen (text));
    XSync (x.display, False);
    x.drainQueuedEventsLater();
}

int X11InputBackend::getWindowProcessId (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return 0;

    const ErrorTrap trap (x.display);
    const auto pid = x.windowProperty (window, x.netWmPid, XA_CARDINAL);
    x.drainQueuedEventsLater();
    return pid.empty() ? 0 : (int) pid.front();
}

WindowId X11InputBackend::getForegroundWindow()
{
    auto& x = *connection;
    if (x.display == nullptr)
        return 0;

    const ErrorTrap trap (x.display);
    WindowId window = 0;
    if (x.hasWindowManager())
    {
        // The manager records the active window after the focus has moved, and records none in between:
        // the focus itself says where the user works. A manager that focuses its frames leaves only the
        // record.
        window = x.managedWindowWithFocus();
        if (window == 0)
        {
            const auto active = x.windowProperty (x.root, x.netActiveWindow, XA_WINDOW);
            window = active.empty() ? 0 : active.front();
        }
    }
    else
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (x.display, &focus, &revert);
        if (focus != None && focus != PointerRoot && focus != x.root)
            window = x.topLevelOf (focus);
    }
    x.drainQueuedEventsLater();
    return window;
}

bool X11InputBackend::hasKeyboardFocus (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return false;

    const ErrorTrap trap (x.display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (x.display, &focus, &revert);
    // The manager's record of the active window may lag behind the server's focus; keys follow the latter.
    auto inside = false;
    for (auto w = focus; w != None && w != PointerRoot && w != x.root && !inside; w = x.parentOf (w))
        inside = w == window;
    x.drainQueuedEventsLater();
    return inside;
}

void X11InputBackend::setForegroundWindow (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return;

    const ErrorTrap trap (x.display);
    if (x.hasWindowManager())
    {
        x.sendToWindowManager (x.netActiveWindow, window, 2, CurrentTime, 0);
    }
    else
    {
        XRaiseWindow (x.display, window);
        XSetInputFocus (x.display, window, RevertToParent, CurrentTime);
    }
    x.drainQueuedEventsLater();
}

void X11InputBackend::raiseToTop (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return;

    const ErrorTrap trap (x.display);
    if (x.hasWindowManager())
        x.restack (window, Above);
    else
        XRaiseWindow (x.display, window);
    x.drainQueuedEventsLater();
}

void X11InputBackend::placeBelow (WindowId window, WindowId sibling)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0 || sibling == 0)
        return;

    if (!x.hasWindowManager())
    {
        const ErrorTrap trap (x.display);
        XWindowChanges changes{};
        changes.sibling = sibling;
        changes.stack_mode = Below;
        XConfigureWindow (x.display, window, CWSibling | CWStackMode, &changes);
        x.drainQueuedEventsLater();
        return;
    }

    // A window manager may ignore the sibling of a restack and send the window to the very bottom. So
    // the window goes to the nearer end of the stack, and the windows that belong between it and that
    // end follow it there one by one.
    auto order = getVisibleWindows();
    order.erase (std::remove (order.begin(), order.end(), window), order.end());
    const auto at = std::find (order.begin(), order.end(), sibling);
    if (at == order.end())
        return;
    const std::vector<WindowId> above (order.begin(), std::next (at)), below (std::next (at), order.end());

    const ErrorTrap trap (x.display);
    if (above.size() <= below.size())
    {
        x.restack (window, Above);
        std::for_each (above.rbegin(), above.rend(), [&x] (WindowId w) { x.restack (w, Above); });
    }
    else
    {
        x.restack (window, Below);
        std::for_each (below.begin(), below.end(), [&x] (WindowId w) { x.restack (w, Below); });
    }
    x.drainQueuedEventsLater();
}
} // namespace input
