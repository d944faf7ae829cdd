#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StandalonePluginHolder;

// The program's quit, with the session saved first. When it cannot be saved (a full disk), a quit the
// user asked for (the close button, Ctrl+Q, the menu's Quit) asks whether to quit without it or to stay;
// a quit nobody is there to answer (a signal, the system) goes on and tells why in the log and on the
// standard error output. Message thread.
class SessionQuit
{
public:
    enum class WhenNotSaved
    {
        ask,
        tell
    };

    // Saves the session and quits, unless it could not be saved and the user is asked; the question,
    // shown over `window`, quits on "Quit Without Saving" and leaves the program running on "Stay" or
    // when it is dismissed. While it is open a second quit brings it to the front. `storeAlso` puts in the
    // settings what the program's end would, so that they are written with the session.
    void quit (StandalonePluginHolder& holder, juce::Component& window, WhenNotSaved whenNotSaved,
               const std::function<void()>& storeAlso = {});

    // Logs and writes to the standard error output that the session could not be saved.
    static void tellNotSaved (const juce::File& settingsFile, const juce::String& reason);

    // The question while it is open; null otherwise.
    juce::AlertWindow* getQuestion() const { return question.getComponent(); }

    static constexpr auto questionTitle = "Quit Without Saving?";

private:
    juce::Component::SafePointer<juce::AlertWindow> question;
};
