#include "ui/widgets/PulsingComponent.h"

PulsingComponent::PulsingComponent (juce::Component& targetToPulse)
    : target (targetToPulse)
{
    startTimer (100);
}

PulsingComponent::~PulsingComponent()
{
    stopTimer();
    target.setAlpha (1.0f);
}

void PulsingComponent::timerCallback()
{
    target.setAlpha (
        juce::jmap (std::cos (juce::MathConstants<float>::twoPi * phase), -1.0f, 1.0f, 0.0f, 1.0f));
    target.repaint();
    phase += 0.01f;
}
