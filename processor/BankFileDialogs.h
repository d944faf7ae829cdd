#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dialogs of the bank files, answered with the keyboard as with the mouse: a chooser opens with the
// caret in its file-name field and keeps the keys for as long as it is open, and the question before a
// file is replaced opens over the program's window. All modal; message thread.
namespace BankFileDialogs
{
// The file the user chose to write, starting at the proposal ("Save the session"); none when cancelled.
juce::File chooseFileToSave (const juce::String& title, const juce::File& proposal);

// The "*.xml" file the user chose to read, starting in the folder; none when cancelled.
juce::File chooseFileToOpen (const juce::String& title, const juce::File& folder);

// Whether the user agrees to replace the existing file, asked over the component (over the screen's
// middle without one).
bool confirmReplace (const juce::File& file, juce::Component* shownOver);
} // namespace BankFileDialogs
