#pragma once

// For units that ask for the framework with its X headers (JUCE_GUI_BASICS_INCLUDE_XHEADERS) before this.
namespace input
{
// The framework's own connection to the X server, which its event loop reads; none without a display.
inline ::Display* frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstance();
    return system != nullptr ? system->getDisplay() : nullptr;
}
} // namespace input
