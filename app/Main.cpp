#include "app/StandaloneFilterApp.h"
#include "core/ProgramEnvironment.h"
#include "platform/input/X11InputBackend.h"

#include <csignal>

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
    // Under a limit on the size of files (ulimit -f) a write past it would end the program on the spot,
    // even one the sound libraries make at start-up: ignored, the write fails and is told as a full
    // disk is.
    std::signal (SIGXFSZ, SIG_IGN);
    unsetUnfitEnvironment();
    auto arguments = fitArguments (argc, argv);

    // Made before the framework opens its display, so that the window hears a close request also
    // where no window manager runs.
    const input::WindowProtocolAtoms windowProtocols;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main ((int) arguments.size() - 1,
                                            const_cast<const char**> (arguments.data()));
}
