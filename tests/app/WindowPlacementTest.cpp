#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

// The client area comes back where it was; the framed window is kept inside the screen, title bar
// included, and made smaller only when the screen is.
TEST (WindowPlacement, KeepsTheFramedWindowOnTheScreen)
{
    const juce::Rectangle<int> screen (0, 0, 1280, 800);
    const juce::BorderSize<int> frame (20, 1, 1, 1);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> client;
        juce::Rectangle<int> expected;
    };
    for (const auto& c : {Case{"fits", {40, 30, 900, 700}, {40, 30, 900, 700}},
                          Case{"title bar above the screen", {40, 0, 900, 700}, {40, 20, 900, 700}},
                          Case{"past the right edge", {1000, 30, 900, 700}, {379, 30, 900, 700}},
                          Case{"on a screen that shrank", {2000, 1500, 900, 700}, {379, 99, 900, 700}},
                          Case{"larger than the screen", {10, 10, 1600, 1000}, {1, 20, 1278, 779}}})
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (WindowPlacement::keepOnScreen (c.client, frame, screen), c.expected);
    }
    // Without a frame or a screen to go by, nothing moves.
    EXPECT_EQ (WindowPlacement::keepOnScreen ({1000, 30, 900, 700}, {}, {}),
               juce::Rectangle<int> (1000, 30, 900, 700));
}
