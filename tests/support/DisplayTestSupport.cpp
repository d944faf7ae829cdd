#include <juce_events/juce_events.h>

namespace
{
// The framework installs its tolerant X error handlers only in a standalone application. Xvfb has
// no window manager, so without them Xlib's default handler ends the process at the first
// window-manager property; suites that open windows therefore pose as one.
struct PoseAsStandaloneApplication
{
    PoseAsStandaloneApplication()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    }
};

const PoseAsStandaloneApplication poseAsStandaloneApplication;
} // namespace
