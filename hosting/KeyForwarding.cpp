#include "hosting/KeyForwarding.h"

KeyForwardingTarget* KeyForwardingTarget::findMainWindowTarget()
{
    if (juce::TopLevelWindow::getNumTopLevelWindows() == 0)
        return nullptr;
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (juce::TopLevelWindow::getTopLevelWindow (0)))
        return dynamic_cast<KeyForwardingTarget*> (window->getContentComponent());
    return nullptr;
}
