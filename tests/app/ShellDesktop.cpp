#include "tests/app/ShellDesktop.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

ShellChildProgram::ShellChildProgram (const std::string& executable)
{
    std::vector<char*> arguments{const_cast<char*> (executable.c_str()), nullptr};
    if (posix_spawn (&pid, executable.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        pid = -1;
}

ShellChildProgram::~ShellChildProgram()
{
    if (pid > 0 && isRunning())
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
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
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable)
            continue;
        if (getWindowPid (display, children[i]) != pid)
            continue;

        ShellTopLevelWindow window;
        window.id = children[i];
        window.title = getWindowTitle (display, children[i]);
        window.bounds = {attributes.x, attributes.y, attributes.width, attributes.height};
        found.push_back (window);
    }

    if (children != nullptr)
        XFree (children);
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
