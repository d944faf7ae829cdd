#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the whole-program tests need of the desktop: the program as a child process, and its
// top-level windows as the X server sees them.

class ShellChildProgram
{
public:
    explicit ShellChildProgram (const std::string& executable);
    // The first argument is the executable, started with the others. Its error output goes to the file
    // named, when one is, instead of the test's.
    explicit ShellChildProgram (const std::vector<std::string>& arguments,
                                const std::string& errorOutput = {});
    ~ShellChildProgram();

    int getPid() const { return pid; }
    bool isRunning();
    // The exit code, or nothing when the process is still running after the time-out.
    std::optional<int> waitForExit (int timeoutMilliseconds);

private:
    int pid = -1;
    std::optional<int> exitCode;
};

// Variables the started program sees, for as long as this lives.
class ChildEnvironment
{
public:
    explicit ChildEnvironment (std::vector<std::pair<std::string, std::string>> variables)
    {
        for (const auto& [name, value] : variables)
        {
            const auto* old = std::getenv (name.c_str());
            saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            setenv (name.c_str(), value.c_str(), 1);
        }
    }

    ~ChildEnvironment()
    {
        for (const auto& [name, value] : saved)
            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

struct ShellTopLevelWindow
{
    unsigned long id = 0;
    std::string title;
    juce::Rectangle<int> bounds;

    bool operator== (const ShellTopLevelWindow&) const = default;
};

// Must run before the program starts: without a window manager nobody else creates the protocol
// atoms the program looks up, and closing a window needs them.
void shellCreateWindowProtocolAtoms();

// The mapped top-level windows that the process with this id has created.
std::vector<ShellTopLevelWindow> shellFindWindowsOfProcess (int pid);

// Polls until the process shows a titled window, or the time-out passes.
std::vector<ShellTopLevelWindow> shellWaitForWindowsOfProcess (int pid, int timeoutMilliseconds);

// Polls until the process shows a window with this title that meets the condition, or the time-out
// passes; the window as last seen (none when it never showed).
std::optional<ShellTopLevelWindow>
shellWaitForWindow (int pid, const std::string& title,
                    const std::function<bool (const ShellTopLevelWindow&)>& condition,
                    int timeoutMilliseconds);

// The same for any window with this title.
std::optional<ShellTopLevelWindow> shellWaitForWindow (int pid, const std::string& title,
                                                       int timeoutMilliseconds);

// Asks the window to close, as a window manager's close button does.
void shellRequestClose (const ShellTopLevelWindow& window);

// Asks the window manager to move the window's client area to the position, as a pager does.
void shellMove (const ShellTopLevelWindow& window, juce::Point<int> position);

// Gives the window the input focus, as a click would.
void shellFocus (const ShellTopLevelWindow& window);

// Gives the window the input focus, as a click would, and types the chord there.
void shellTypeChord (const ShellTopLevelWindow& window, const std::vector<std::string>& keyNames);

// What a window manager sends a window it raises, focuses or answers, as openbox does on a click: where
// the window is, though nothing moved.
void shellRestatePlace (const juce::Component& window);

// Clicks there as shellClick does, while a window manager holds the click until it has acted on it, as
// openbox does with every click in a window on a busy machine: what happens meanwhile (keys typed)
// reaches the program before the click.
void shellClickHeldByTheWindowManager (juce::Point<int> screenPosition,
                                       const std::function<void()>& meanwhile);

// Moves the pointer to the point of the screen and clicks there with the left button.
void shellClick (juce::Point<int> screenPosition);

// The window that has the input focus, 0 for none.
unsigned long shellInputFocus();

// The window's pixels as the X server holds them.
juce::Image shellCaptureWindow (const ShellTopLevelWindow& window);

// The keys the X server holds down, by their names, whoever pressed them.
std::vector<std::string> shellKeysDown();

// Waits until the program has handled what the X server sent the window before this call and done the work
// that posted meanwhile, and the window manager has answered what the program asked of it: twice a square of
// the window is covered and uncovered, and the program paints it again; then the window manager answers a
// request of the test's own. False when the time-out passes first.
bool shellWaitUntilAnswered (const ShellTopLevelWindow& window, int timeoutMilliseconds);

struct _XDisplay;

// The window manager's holds of the keyboard (its window menu, its keyboard move, an Alt+drag) as the window
// with the focus meets them, and the menus it shows, heard on a connection of their own from when this is
// made. Each wait reads on from where the last one stopped.
class ShellWindowManagerHolds
{
public:
    explicit ShellWindowManagerHolds (const ShellTopLevelWindow& window);
    ~ShellWindowManagerHolds();

    // Waits until the window manager takes the keyboard, lets it go again, or shows a window of its own (a
    // menu) on the screen; false when the time-out passes first.
    bool waitUntilHeld (int timeoutMilliseconds);
    bool waitUntilLetGo (int timeoutMilliseconds);
    bool waitUntilMenuShows (int timeoutMilliseconds);

    ShellWindowManagerHolds (const ShellWindowManagerHolds&) = delete;
    ShellWindowManagerHolds& operator= (const ShellWindowManagerHolds&) = delete;

private:
    bool waitForEvent (const std::function<bool (const union _XEvent&)>& awaited, int timeoutMilliseconds);

    _XDisplay* display;
};
