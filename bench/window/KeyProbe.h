#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <thread>
#include <vector>

// Opens the program's menu with F10, moves in it with Down and closes it with Escape, again and again,
// and times how long each key takes to show on the screen: the menu's window appears, its highlight
// moves, the window goes. Its connection and thread are its own.
namespace window_answer
{
class KeyProbe
{
public:
    struct Waits
    {
        std::vector<double> f10, down, escape;
    };

    // The keys go to the program's window, which has the focus.
    KeyProbe (int pid, ::Window mainWindow);
    ~KeyProbe();

    KeyProbe (const KeyProbe&) = delete;
    KeyProbe& operator= (const KeyProbe&) = delete;

    // The waits so far, in milliseconds; a key still awaited counts as long as it has waited.
    Waits stop();

private:
    void run();

    const int pid;
    const ::Window mainWindow;
    std::atomic<bool> running{true};
    Waits waits;
    std::thread thread;
};
} // namespace window_answer
