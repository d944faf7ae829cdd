#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the window measurement sees and does on the display, through a connection of its own as another
// program would: the measured program's windows as the X server holds them, pixels read back from the
// screen, and the mouse and the keys by XTest.
namespace window_answer
{
struct ScreenWindow
{
    ::Window id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
};

class ProgramDesktop
{
public:
    ProgramDesktop();
    ~ProgramDesktop();

    ProgramDesktop (const ProgramDesktop&) = delete;
    ProgramDesktop& operator= (const ProgramDesktop&) = delete;

    bool isOpen() const { return display != nullptr; }
    Display* connection() const { return display; }

    // The viewable windows the process made, menus and dialogs included, in stacking order.
    std::vector<ScreenWindow> windowsOf (int pid);
    // The viewable window of the process with this title, if it shows.
    std::optional<ScreenWindow> windowTitled (int pid, const std::string& title);

    // The colour of one pixel of the screen, as 0xRRGGBB.
    std::uint32_t pixelAt (int x, int y);
    // A digest of what the screen shows in the rectangle: it changes when anything there is painted anew.
    std::uint64_t digestOf (int x, int y, int width, int height);

    void click (int x, int y);
    // Moves the pointer by a pixel and back.
    void nudgePointer();
    // Presses and releases the key of the keysym, with Shift when the keysym needs it; each event is sent
    // on its own.
    void tap (unsigned long keysym);
    void type (const std::string& text);
    // Releases what it still holds: an XTest client's held keys stay down after it goes.
    void releaseAll();

private:
    void press (unsigned int keycode, bool down);

    Display* display = nullptr;
    std::set<unsigned int> held;
};

// Milliseconds on the monotonic clock.
double nowMs();
void sleepMs (double milliseconds);
} // namespace window_answer
