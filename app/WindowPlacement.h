#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where a window with a native frame goes back to. Bounds are the client area's, as the window keeps
// and saves them; the frame is what the window manager draws around it.
namespace WindowPlacement
{
// The client bounds that keep the framed window inside the screen area: unchanged when it fits,
// otherwise moved in, and made smaller only where the area is smaller than the framed window.
juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> clientBounds, juce::BorderSize<int> frame,
                                   juce::Rectangle<int> screenArea);

// Puts a top-level window's client area at the given bounds, on the screen it lies on, and again
// once the window manager has framed the window, watching for a few seconds after the window shows.
// Until then the frame's size is unknown: the frame lands where the client area was asked to go, and
// the framework never hears that the client area landed a frame's width and height away.
class FramedPlacement : private juce::Timer
{
public:
    explicit FramedPlacement (juce::Component& window);

    void place (juce::Rectangle<int> clientBounds);

private:
    void timerCallback() override;
    void setBoundsAfresh (juce::Rectangle<int> bounds);
    juce::Rectangle<int> onScreen (juce::Rectangle<int> clientBounds) const;

    juce::Component& window;
    std::optional<juce::Rectangle<int>> target;
    bool corrected = false;
    std::optional<juce::uint32> giveUpAt;
};
} // namespace WindowPlacement
