#include "tests/app/ShellDesktop.h"
#include "tests/support/ServerInput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

ShellChildProgram::ShellChildProgram (const std::string& executable)
    : ShellChildProgram (std::vector<std::string>{executable})
{
}

ShellChildProgram::ShellChildProgram (const std::vector<std::string>& arguments,
                                      const std::string& errorOutput)
{
    std::vector<char*> pointers;
    for (const auto& argument : arguments)
        pointers.push_back (const_cast<char*> (argument.c_str()));
    pointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (!errorOutput.empty())
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorOutput.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawnp (&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
}

namespace
{
// What a program that should have ended shows and where each of its threads waits: the kernel's view, and
// the stacks when gdb is at hand.
void describeStillRunning (int pid)
{
    std::cerr << "The program (process " << pid << ") is still running. Its windows:\n";
    for (const auto& window : shellFindWindowsOfProcess (pid))
        std::cerr << "  \"" << window.title << "\"\n";
    std::cerr << "Its threads:\n";
    const auto tasks = juce::File ("/proc/" + juce::String (pid) + "/task");
    for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        std::cerr << "  " << task.getFileName() << " " << task.getChildFile ("comm").loadFileAsString().trim()
                  << ": state " << stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1)
                  << ", waits in " << task.getChildFile ("wchan").loadFileAsString() << "\n";
    }
    std::cerr.flush();

    if (!juce::File ("/usr/bin/gdb").existsAsFile())
        return;
    const auto command = "timeout 120 /usr/bin/gdb -nx -batch -p " + std::to_string (pid) +
                         " -ex 'thread apply all bt 30' 1>&2";
    if (std::system (command.c_str()) != 0)
        std::cerr << "gdb could not read the threads' stacks" << std::endl;
}
} // namespace

ShellChildProgram::~ShellChildProgram()
{
    if (pid > 0 && isRunning())
    {
        // A hang is told where it hangs.
        if (testing::Test::HasFailure())
            describeStillRunning (pid);
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
    else if (exitCode.has_value() && testing::Test::HasFailure())
    {
        std::cerr << "The program (process " << pid << ") had ended with exit code " << *exitCode
                  << (*exitCode > 128 ? " (a signal's number plus 128)" : "") << std::endl;
    }
}

bool ShellChildProgram::isRunning()
{
    if (pid <= 0 || exitCode.has_value())
        return false;

    int status = 0;
    if (waitpid (pid, &status, WNOHANG) != pid)
        return true;

    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return false;
}

std::optional<int> ShellChildProgram::waitForExit (int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (isRunning() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (50);
    return exitCode;
}

namespace
{
// A window can vanish between finding it and asking about it; Xlib's default handler would end the
// test process, leaving the program it started behind.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

struct Connection
{
    Connection()
        : display (XOpenDisplay (nullptr))
    {
        XSetErrorHandler (ignoreXError);
    }
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Display* display;
};

std::optional<long> getWindowPid (Display* display, Window window)
{
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    std::optional<long> result;
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                            &remaining, &data) == Success &&
        data != nullptr && count == 1)
        result = *reinterpret_cast<long*> (data);

    if (data != nullptr)
        XFree (data);
    return result;
}
// The program writes its title as UTF-8 text, which XFetchName does not return.
std::string getWindowTitle (Display* display, Window window)
{
    XTextProperty property{};
    std::string title;
    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        title.assign (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
    }
    return title;
}
std::vector<Window> getChildren (Display* display, Window parent)
{
    Window root = 0, grandParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree (display, parent, &root, &grandParent, &children, &count) != 0 && children != nullptr)
    {
        result.assign (children, children + count);
        XFree (children);
    }
    return result;
}
std::vector<Window> getWindowAndDescendants (Display* display, Window window)
{
    std::vector<Window> result{window};
    for (const auto child : getChildren (display, window))
    {
        const auto below = getWindowAndDescendants (display, child);
        result.insert (result.end(), below.begin(), below.end());
    }
    return result;
}
} // namespace

void shellCreateWindowProtocolAtoms()
{
    // Kept open for the life of the test process: an X server without clients resets and forgets
    // its atoms.
    static Connection connection;
    if (connection.display == nullptr)
        return;

    for (const auto* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"})
        XInternAtom (connection.display, name, False);
    XSync (connection.display, False);
}

std::vector<ShellTopLevelWindow> shellFindWindowsOfProcess (int pid)
{
    std::vector<ShellTopLevelWindow> found;
    Connection connection;
    if (connection.display == nullptr)
        return found;

    auto* display = connection.display;
    const auto root = DefaultRootWindow (display);
    // A window manager puts each top-level window into a frame of its own: the program's windows are
    // the frames' children, and unmanaged ones (menus) stay children of the root.
    for (const auto topLevel : getChildren (display, root))
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, topLevel, &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        for (const auto window : getWindowAndDescendants (display, topLevel))
        {
            if (getWindowPid (display, window) != pid ||
                XGetWindowAttributes (display, window, &attributes) == 0 ||
                attributes.map_state != IsViewable)
                continue;

            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child);
            found.push_back (
                {window, getWindowTitle (display, window), {x, y, attributes.width, attributes.height}});
        }
    }
    return found;
}

std::vector<ShellTopLevelWindow> shellWaitForWindowsOfProcess (int pid, int timeoutMilliseconds)
{
    // The title arrives a moment after the window is mapped, and the framework may replace or move
    // the first window it maps: wait until a titled window has stayed the same for a few polls.
    constexpr auto pollsToSettle = 4;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    std::vector<ShellTopLevelWindow> previous;
    auto unchangedPolls = 0;
    for (;;)
    {
        auto windows = shellFindWindowsOfProcess (pid);
        const auto titled = !windows.empty() && !windows.front().title.empty();
        unchangedPolls = titled && windows == previous ? unchangedPolls + 1 : 0;
        if (unchangedPolls >= pollsToSettle || juce::Time::getMillisecondCounter() >= end)
            return windows;
        previous = std::move (windows);
        juce::Thread::sleep (100);
    }
}

std::optional<ShellTopLevelWindow>
shellWaitForWindow (int pid, const std::string& title,
                    const std::function<bool (const ShellTopLevelWindow&)>& condition,
                    int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    std::optional<ShellTopLevelWindow> last;
    for (;;)
    {
        for (const auto& window : shellFindWindowsOfProcess (pid))
            if (window.title == title)
                last = window;
        if ((last.has_value() && condition (*last)) || juce::Time::getMillisecondCounter() >= end)
            return last;
        juce::Thread::sleep (100);
    }
}

void shellRequestClose (const ShellTopLevelWindow& window)
{
    Connection connection;
    if (connection.display == nullptr)
        return;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom (connection.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (connection.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (connection.display, window.id, False, NoEventMask, &event);
    XSync (connection.display, False);
}

void shellMove (const ShellTopLevelWindow& window, juce::Point<int> position)
{
    Connection connection;
    if (connection.display == nullptr)
        return;

    // Static gravity: the position is the client area's, whatever frame the window manager draws.
    constexpr long staticGravity = 10, setsX = 1L << 8, setsY = 1L << 9, fromAPager = 2L << 12;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom (connection.display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = staticGravity | setsX | setsY | fromAPager;
    event.xclient.data.l[1] = position.x;
    event.xclient.data.l[2] = position.y;
    XSendEvent (connection.display, DefaultRootWindow (connection.display), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync (connection.display, False);
}

void shellFocus (const ShellTopLevelWindow& window)
{
    Connection connection;
    if (connection.display == nullptr)
        return;

    XSetInputFocus (connection.display, window.id, RevertToParent, CurrentTime);
    // The focus is the server's before keys come on a connection of their own.
    XSync (connection.display, False);
}

void shellTypeChord (const ShellTopLevelWindow& window, const std::vector<std::string>& keyNames)
{
    shellFocus (window);
    typeChordOnServer (keyNames);
}

void shellClick (juce::Point<int> screenPosition)
{
    Connection connection;
    if (connection.display == nullptr)
        return;

    XTestFakeMotionEvent (connection.display, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XTestFakeButtonEvent (connection.display, 1, True, CurrentTime);
    XTestFakeButtonEvent (connection.display, 1, False, CurrentTime);
    XSync (connection.display, False);
}

unsigned long shellInputFocus()
{
    Connection connection;
    if (connection.display == nullptr)
        return 0;

    Window focus = 0;
    int revert = 0;
    XGetInputFocus (connection.display, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

juce::Image shellCaptureWindow (const ShellTopLevelWindow& window)
{
    Connection connection;
    if (connection.display == nullptr)
        return {};

    const auto width = window.bounds.getWidth();
    const auto height = window.bounds.getHeight();
    auto* captured = XGetImage (connection.display, window.id, 0, 0, (unsigned) width, (unsigned) height,
                                AllPlanes, ZPixmap);
    if (captured == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);
    for (auto y = 0; y < height; ++y)
        for (auto x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (captured, x, y);
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) ((pixel & captured->red_mask) >> 16),
                                            (juce::uint8) ((pixel & captured->green_mask) >> 8),
                                            (juce::uint8) (pixel & captured->blue_mask)));
        }

    XDestroyImage (captured);
    return image;
}

std::vector<std::string> shellKeysDown()
{
    std::vector<std::string> names;
    // One connection for all calls: a test polls this faster than a connection opens.
    static Connection connection;
    if (connection.display == nullptr)
        return names;

    char keys[32] = {};
    XQueryKeymap (connection.display, keys);
    for (int code = 0; code < 256; ++code)
        if ((keys[code / 8] & (1 << (code % 8))) != 0)
            if (const auto* name =
                    XKeysymToString (XkbKeycodeToKeysym (connection.display, (KeyCode) code, 0, 0)))
                names.emplace_back (name);
    return names;
}

void shellRestatePlace (const juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const auto id = (Window) window.getPeer()->getNativeHandle();
    const auto origin = window.getPeer()->localToGlobal (juce::Point<int>());
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, id, &attributes);
    Window child = 0;
    int x = origin.x, y = origin.y;
    XTranslateCoordinates (display, id, DefaultRootWindow (display), 0, 0, &x, &y, &child);

    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.event = id;
    notice.xconfigure.window = id;
    notice.xconfigure.x = x;
    notice.xconfigure.y = y;
    notice.xconfigure.width = attributes.width;
    notice.xconfigure.height = attributes.height;
    // Twice: the first may be the first the program hears of its place.
    for (auto repeat = 0; repeat < 2; ++repeat)
        XSendEvent (display, id, False, StructureNotifyMask, &notice);
    XSync (display, False);
    XCloseDisplay (display);
}

void shellClickHeldByTheWindowManager (juce::Point<int> screenPosition,
                                       const std::function<void()>& meanwhile)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // A grab on the root comes before the window manager's on the window: the press stops here, the
    // pointer frozen, until it is let on to the window manager's grab and through that to the window.
    const auto root = DefaultRootWindow (display);
    XGrabButton (display, Button1, AnyModifier, root, False, ButtonPressMask | ButtonReleaseMask,
                 GrabModeSync, GrabModeAsync, None, None);
    XSync (display, False);

    shellClick (screenPosition);
    meanwhile();

    XAllowEvents (display, ReplayPointer, CurrentTime);
    XUngrabButton (display, Button1, AnyModifier, root);
    XSync (display, False);
    XCloseDisplay (display);
}

std::optional<ShellTopLevelWindow> shellWaitForWindow (int pid, const std::string& title,
                                                       int timeoutMilliseconds)
{
    return shellWaitForWindow (
        pid, title, [] (const ShellTopLevelWindow&) { return true; }, timeoutMilliseconds);
}

namespace
{
// Polls until the condition holds or the time passes the end.
bool pollUntil (const std::function<bool()>& condition, juce::uint32 end)
{
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}

// Whether the square of the screen shows the colour anywhere.
bool screenShows (Display* display, juce::Rectangle<int> square, unsigned long colour)
{
    auto* image = XGetImage (display, DefaultRootWindow (display), square.getX(), square.getY(),
                             (unsigned) square.getWidth(), (unsigned) square.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    auto shows = false;
    for (auto y = 0; y < square.getHeight() && !shows; ++y)
        for (auto x = 0; x < square.getWidth() && !shows; ++x)
            shows = (XGetPixel (image, x, y) & 0xffffff) == colour;
    XDestroyImage (image);
    return shows;
}
} // namespace

bool shellWaitUntilAnswered (const ShellTopLevelWindow& window, int timeoutMilliseconds)
{
    Connection connection;
    auto* display = connection.display;
    if (display == nullptr)
        return false;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    const auto root = DefaultRootWindow (display);

    // A colour the program never paints; the window keeps what the cover showed until the program paints.
    constexpr unsigned long magenta = 0xff00ff;
    const auto square = juce::Rectangle<int> (window.bounds.getX() + 4, window.bounds.getY() + 4, 16, 16);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = magenta;
    const auto cover =
        XCreateWindow (display, root, square.getX(), square.getY(), (unsigned) square.getWidth(),
                       (unsigned) square.getHeight(), 0, CopyFromParent, InputOutput, CopyFromParent,
                       CWOverrideRedirect | CWBackPixel, &attributes);
    // Each paint comes from work posted after the program handled what came before the uncovering.
    auto answered = true;
    for (auto round = 0; round < 2 && answered; ++round)
    {
        XMapRaised (display, cover);
        XSync (display, False);
        answered = pollUntil ([&] { return screenShows (display, square, magenta); }, end);
        XUnmapWindow (display, cover);
        XSync (display, False);
        answered = answered && pollUntil ([&] { return !screenShows (display, square, magenta); }, end);
    }
    XDestroyWindow (display, cover);

    // The window manager answers in turn: what the program asked of it before the last paint first.
    const auto asking = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput (display, asking, PropertyChangeMask);
    const auto extents = XInternAtom (display, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = asking;
    request.xclient.message_type = XInternAtom (display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync (display, False);
    answered = answered && pollUntil (
                               [&]
                               {
                                   XEvent event{};
                                   while (XCheckTypedWindowEvent (display, asking, PropertyNotify, &event))
                                       if (event.xproperty.atom == extents)
                                           return true;
                                   return false;
                               },
                               end);
    XDestroyWindow (display, asking);
    XSync (display, False);
    return answered;
}

ShellWindowManagerHolds::ShellWindowManagerHolds (const ShellTopLevelWindow& window)
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;
    XSelectInput (display, (Window) window.id, FocusChangeMask);
    // Its menus are windows of the root that it shows itself.
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);
}

ShellWindowManagerHolds::~ShellWindowManagerHolds()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool ShellWindowManagerHolds::waitUntilHeld (int timeoutMilliseconds)
{
    return waitForEvent ([] (const XEvent& event)
                         { return event.type == FocusOut && event.xfocus.mode == NotifyGrab; },
                         timeoutMilliseconds);
}

bool ShellWindowManagerHolds::waitUntilLetGo (int timeoutMilliseconds)
{
    return waitForEvent ([] (const XEvent& event)
                         { return event.type == FocusIn && event.xfocus.mode == NotifyUngrab; },
                         timeoutMilliseconds);
}

bool ShellWindowManagerHolds::waitUntilMenuShows (int timeoutMilliseconds)
{
    return waitForEvent ([] (const XEvent& event) { return event.type == MapNotify; }, timeoutMilliseconds);
}

bool ShellWindowManagerHolds::waitForEvent (const std::function<bool (const XEvent&)>& awaited,
                                            int timeoutMilliseconds)
{
    if (display == nullptr)
        return false;
    return pollUntil (
        [&]
        {
            while (XPending (display) > 0)
            {
                XEvent event{};
                XNextEvent (display, &event);
                if (awaited (event))
                    return true;
            }
            return false;
        },
        juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds);
}
