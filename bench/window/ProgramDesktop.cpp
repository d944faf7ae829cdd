#include "ProgramDesktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace window_answer
{
namespace
{
    // A window may go between finding it and asking about it; the default handler would end the measurement
    // and leave the program it started behind.
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    std::vector<::Window> childrenOf (Display* display, ::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<::Window> found;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            found.assign (children, children + count);
            XFree (children);
        }
        return found;
    }

    std::optional<long> cardinalProperty (Display* display, ::Window window, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<long> value;
        if (XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                &after, &data) == Success &&
            data != nullptr)
        {
            if (format == 32 && items == 1)
                value = *reinterpret_cast<long*> (data);
            XFree (data);
        }
        return value;
    }

    std::string textProperty (Display* display, ::Window window, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                                &items, &after, &data) == Success &&
            data != nullptr)
        {
            if (format == 8)
                text.assign (reinterpret_cast<const char*> (data), items);
            XFree (data);
        }
        return text;
    }
} // namespace

double nowMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMs (double milliseconds)
{
    std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (milliseconds));
}

ProgramDesktop::ProgramDesktop()
    : display (XOpenDisplay (nullptr))
{
    XSetErrorHandler (ignoreXError);
}

ProgramDesktop::~ProgramDesktop()
{
    if (display == nullptr)
        return;
    releaseAll();
    XCloseDisplay (display);
}

std::vector<ScreenWindow> ProgramDesktop::windowsOf (int pid)
{
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    const auto nameAtom = XInternAtom (display, "_NET_WM_NAME", False);
    const auto root = DefaultRootWindow (display);
    std::vector<ScreenWindow> found;
    // The window manager frames each managed window: the program's are the frames' children, and
    // unmanaged ones (menus) are the root's.
    for (const auto topLevel : childrenOf (display, root))
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, topLevel, &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        auto candidates = childrenOf (display, topLevel);
        candidates.insert (candidates.begin(), topLevel);
        for (const auto window : candidates)
        {
            if (cardinalProperty (display, window, pidAtom) != pid ||
                XGetWindowAttributes (display, window, &attributes) == 0 ||
                attributes.map_state != IsViewable)
                continue;
            ScreenWindow shown{
                window, textProperty (display, window, nameAtom), 0, 0, attributes.width, attributes.height};
            if (shown.title.empty())
                shown.title = textProperty (display, window, XA_WM_NAME);
            ::Window child = 0;
            XTranslateCoordinates (display, window, root, 0, 0, &shown.x, &shown.y, &child);
            found.push_back (shown);
        }
    }
    return found;
}

std::optional<ScreenWindow> ProgramDesktop::windowTitled (int pid, const std::string& title)
{
    for (const auto& window : windowsOf (pid))
        if (window.title == title)
            return window;
    return std::nullopt;
}

std::uint32_t ProgramDesktop::pixelAt (int x, int y)
{
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    const auto pixel = static_cast<std::uint32_t> (XGetPixel (image, 0, 0) & 0xffffff);
    XDestroyImage (image);
    return pixel;
}

std::uint64_t ProgramDesktop::digestOf (int x, int y, int width, int height)
{
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height,
                             AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    // FNV-1a over the pixels.
    std::uint64_t digest = 14695981039346656037ull;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            digest = (digest ^ (XGetPixel (image, column, row) & 0xffffff)) * 1099511628211ull;
    XDestroyImage (image);
    return digest;
}

void ProgramDesktop::click (int x, int y)
{
    // As a hand does: the pointer comes to rest before the button goes down, and the button stays down
    // for a moment.
    XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
    XSync (display, False);
    sleepMs (60.0);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    sleepMs (40.0);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

void ProgramDesktop::nudgePointer()
{
    XTestFakeRelativeMotionEvent (display, 1, 0, CurrentTime);
    XTestFakeRelativeMotionEvent (display, -1, 0, CurrentTime);
    XFlush (display);
}

void ProgramDesktop::press (unsigned int keycode, bool down)
{
    // Only what this client pressed is released, and only once.
    if (!down && held.erase (keycode) == 0)
        return;
    if (down && !held.insert (keycode).second)
        return;
    // One event at a time, the server synced after each, as a desktop delivers keys: a chord sent in one
    // batch reaches the program before the window manager acts on it.
    XTestFakeKeyEvent (display, keycode, down ? True : False, CurrentTime);
    XSync (display, False);
}

void ProgramDesktop::tap (unsigned long keysym)
{
    const auto keycode = XKeysymToKeycode (display, keysym);
    if (keycode == 0)
        return;
    const auto shifted = XkbKeycodeToKeysym (display, keycode, 0, 0) != keysym;
    const auto shift = XKeysymToKeycode (display, XK_Shift_L);
    if (shifted)
        press (shift, true);
    press (keycode, true);
    press (keycode, false);
    if (shifted)
        press (shift, false);
    XFlush (display);
}

void ProgramDesktop::type (const std::string& text)
{
    // Printable ASCII characters are their own keysyms.
    for (const auto character : text)
        tap (static_cast<unsigned char> (character));
}

void ProgramDesktop::releaseAll()
{
    while (!held.empty())
        press (*held.begin(), false);
    XFlush (display);
}
} // namespace window_answer
