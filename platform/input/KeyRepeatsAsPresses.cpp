// Compiled alone and without the precompiled header: the framework declares its X connection only to a
// unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/input/FrameworkDisplay.h"
#include "platform/input/KeyRepeatsAsPresses.h"

#include <X11/XKBlib.h>

namespace input
{
KeyRepeatsAsPresses::KeyRepeatsAsPresses()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    Bool before = False;
    XkbGetDetectableAutoRepeat (display, &before);
    repeatedAsPressesBefore = before == True;
    Bool supported = False;
    if (!XkbSetDetectableAutoRepeat (display, True, &supported) || supported != True)
        repeatedAsPressesBefore = true;
}

KeyRepeatsAsPresses::~KeyRepeatsAsPresses()
{
    if (repeatedAsPressesBefore)
        return;
    if (auto* display = frameworkDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XkbSetDetectableAutoRepeat (display, False, nullptr);
    }
}
} // namespace input
