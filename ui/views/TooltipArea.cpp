#include "ui/views/MainView.h"

#include "lookandfeel/Palette.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

namespace
{
constexpr int tickIntervalMs = 123;
constexpr int reshowWithinMs = 500;
constexpr float movedFarPixels = 12.0f;
} // namespace

juce::String getTipFor (juce::Component& component)
{
    if (component.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (auto tip = client->getTooltip(); tip.isNotEmpty())
            return tip;

    for (auto* parent = component.getParentComponent(); parent != nullptr;
         parent = parent->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (parent))
            return client->getTooltip();

    return {};
}

TooltipMemory tooltipStep (TooltipMemory memory, juce::uint32 now, const juce::Component* component,
                           const juce::String& tip, juce::Point<float> mousePosition,
                           int millisecondsBeforeTipAppears)
{
    const auto tipChanged = tip != memory.lastTip || component != memory.lastComponent;
    memory.lastTip = tip;
    memory.lastComponent = component;

    const auto movedFar = mousePosition.getDistanceFrom (memory.lastMousePos) > movedFarPixels;
    memory.lastMousePos = mousePosition;

    if (tipChanged || movedFar)
        memory.lastCompChangeTime = now;

    if (memory.visible || now < memory.lastHideTime + reshowWithinMs)
    {
        if (component != nullptr && tip.isNotEmpty())
        {
            if (tipChanged)
            {
                memory.text = tip;
                memory.visible = true;
            }
        }
        else if (memory.visible)
        {
            memory.lastHideTime = now;
            memory.text = {};
            memory.visible = false;
        }
    }
    else if (tip.isNotEmpty() &&
             now > memory.lastCompChangeTime + (juce::uint32) millisecondsBeforeTipAppears)
    {
        memory.text = tip;
        memory.visible = true;
    }
    return memory;
}

MainView::TooltipArea::TooltipArea (juce::Component* parent, int delayMs, Clock clockToUse)
    : millisecondsBeforeTipAppears (delayMs)
    , clock (std::move (clockToUse))
    , icon (loadSvg (BinaryData::information01_svg))
{
    if (parent != nullptr)
        parent->addChildComponent (this);
}

MainView::TooltipArea::~TooltipArea()
{
    if (watched != nullptr)
        watched->removeMouseListener (this);
}

void MainView::TooltipArea::parentHierarchyChanged()
{
    // The strip ticks while the mouse moves over its parent's components, so it hears of them.
    auto* parent = getParentComponent();
    if (parent == watched.getComponent())
        return;

    if (watched != nullptr)
        watched->removeMouseListener (this);
    watched = parent;
    if (watched != nullptr)
        watched->addMouseListener (this, true);
}

void MainView::TooltipArea::mouseEnter (const juce::MouseEvent&)
{
    startTicking();
}

void MainView::TooltipArea::mouseMove (const juce::MouseEvent&)
{
    startTicking();
}

void MainView::TooltipArea::startTicking()
{
    if (!isTimerRunning() && juce::Desktop::getInstance().getMainMouseSource().canHover())
        startTimer (tickIntervalMs);
}

void MainView::TooltipArea::timerCallback()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto* underMouse = mouse.isTouch() ? nullptr : mouse.getComponentUnderMouse();
    const auto overOtherWindow = underMouse != nullptr && underMouse->getPeer() != getPeer();

    // A component of another window (a plug-in window, the MIDI popup) is not this strip's business.
    if (!overOtherWindow)
        update (underMouse, mouse.getScreenPosition());

    // Nothing to show and the mouse away from the window: the strip rests until the mouse comes back,
    // rather than waking the program eight times a second.
    if (!isVisible() && (underMouse == nullptr || overOtherWindow))
        stopTimer();
}

void MainView::TooltipArea::update (juce::Component* componentUnderMouse, juce::Point<float> mousePosition)
{
    memory.visible = isVisible();
    const auto shownBefore = memory.text;
    const auto tip = componentUnderMouse != nullptr ? getTipFor (*componentUnderMouse) : juce::String();

    memory =
        tooltipStep (memory, clock(), componentUnderMouse, tip, mousePosition, millisecondsBeforeTipAppears);

    setVisible (memory.visible);
    if (memory.text != shownBefore)
        repaint();
}

void MainView::TooltipArea::paint (juce::Graphics& g)
{
    g.fillAll (Palette::windowBackground);

    auto bounds = getLocalBounds();
    const auto iconSquare = bounds.removeFromLeft (juce::jmin (getWidth(), getHeight()));
    drawIconRotated (g, icon.get(), iconSquare.reduced (5).toFloat(), 0.0f);

    g.setColour (findColour (juce::Label::textColourId));
    g.drawFittedText (memory.text, bounds, juce::Justification::centredLeft, 3, 1.0f);
}
