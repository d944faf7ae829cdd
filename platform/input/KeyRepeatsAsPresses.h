#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace input
{
// The X server repeats a held key as a release and a press at once, and the framework tells that release
// from the key being let go only when the press has already arrived beside it: on a quick or a busy
// program it often has not, and a key held down reads as let go and pressed again at its first repeat (the
// Q of Ctrl+Q, held after Ctrl is let go, then answers the question it opened). While this lives, the
// server repeats a held key to the program as presses alone, and a release is the key let go. Message
// thread.
class KeyRepeatsAsPresses
{
public:
    // Opens the framework's display when it is not open yet.
    KeyRepeatsAsPresses();
    ~KeyRepeatsAsPresses();

private:
    bool repeatedAsPressesBefore = true;

    JUCE_DECLARE_NON_COPYABLE (KeyRepeatsAsPresses)
};
} // namespace input
