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

    if (juce::Desktop::getInstance().getMainMouseSource().canHover())
        startTimer (tickIntervalMs);
}

void MainView::TooltipArea::timerCallback()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto* underMouse = mouse.isTouch() ? nullptr : mouse.getComponentUnderMouse();

    // A component of another window (a plug-in window, the MIDI popup) is not this strip's business.
    if (underMouse != nullptr && getParentComponent() != nullptr && underMouse->getPeer() != getPeer())
        return;

    update (underMouse, mouse.getScreenPosition());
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
