#include "app/StandaloneFilterApp.h"
#include "core/ProgramEnvironment.h"
#include "platform/input/X11InputBackend.h"

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    return new StandaloneFilterApp();
}
} // namespace

// The framework's own entry, after what it would read unchecked has been checked: the environment, and
// the arguments it converts before the application starts.
int main (int argc, char* argv[])
{
    unsetUnfitEnvironment();
    auto arguments = fitArguments (argc, argv);

    // Made before the framework opens its display, so that the window hears a close request also
    // where no window manager runs.
    const input::WindowProtocolAtoms windowProtocols;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main ((int) arguments.size() - 1,
                                            const_cast<const char**> (arguments.data()));
}
