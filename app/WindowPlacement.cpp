#include "app/WindowPlacement.h"

namespace WindowPlacement
{
namespace
{
    constexpr int pollIntervalMs = 50;
    constexpr juce::uint32 frameWaitMs = 5000;

    std::optional<juce::BorderSize<int>> getFrame (const juce::Component& window)
    {
        if (const auto* peer = window.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return *frame;
        return std::nullopt;
    }
} // namespace

juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> clientBounds, juce::BorderSize<int> frame,
                                   juce::Rectangle<int> screenArea)
{
    const auto framed = frame.addedTo (clientBounds);
    if (screenArea.isEmpty() || screenArea.contains (framed))
        return clientBounds;

    const auto width = juce::jmin (framed.getWidth(), screenArea.getWidth());
    const auto height = juce::jmin (framed.getHeight(), screenArea.getHeight());
    return frame.subtractedFrom (framed.withSize (width, height).constrainedWithin (screenArea));
}

FramedPlacement::FramedPlacement (juce::Component& windowToPlace)
    : window (windowToPlace)
{
}

void FramedPlacement::place (juce::Rectangle<int> clientBounds)
{
    target = clientBounds;
    corrected = false;
    giveUpAt.reset();
    window.setBounds (onScreen (clientBounds));
    startTimer (pollIntervalMs);
}

juce::Rectangle<int> FramedPlacement::onScreen (juce::Rectangle<int> clientBounds) const
{
    const auto frame = getFrame (window).value_or (juce::BorderSize<int>());
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect (frame.addedTo (clientBounds));
    return keepOnScreen (clientBounds, frame,
                         display != nullptr ? display->userArea : juce::Rectangle<int>());
}

void FramedPlacement::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (!giveUpAt.has_value() && window.isShowing())
        giveUpAt = now + frameWaitMs;
    if (!target.has_value() || (giveUpAt.has_value() && now > *giveUpAt))
    {
        stopTimer();
        target.reset();
        return;
    }

    const auto frame = getFrame (window);
    if (!frame.has_value())
    {
        // The peer reads the frame when its bounds change or when the window manager announces it,
        // and an announcement that reaches a new native window before the peer listens is never
        // read: a shown window's peer is made to look again.
        if (window.isShowing())
            setBoundsAfresh (window.getBounds());
        return;
    }

    const auto bounds = onScreen (*target);
    // A window manager may announce the frame before it frames the window, and then put the frame
    // where the client area was asked to go: the window is put back whenever it is found there.
    if (!corrected || window.getBounds() == bounds.translated (frame->getLeft(), frame->getTop()))
    {
        corrected = true;
        setBoundsAfresh (bounds);
    }
}

void FramedPlacement::setBoundsAfresh (juce::Rectangle<int> bounds)
{
    // The framework takes a move to where it believes the window is as nothing to do: the window is
    // moved off by one pixel and back, so the bounds reach the server with the frame accounted.
    window.setBounds (bounds.translated (0, 1));
    window.setBounds (bounds);
}
} // namespace WindowPlacement
