#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A file naming the keys this program holds down on the desktop, with the desktop and the process that
// holds them, kept while it holds any: the desktop keeps a simulated key down after its program has
// gone, and the next start on that desktop lets go of what a killed run left down. Each desktop has a
// record of its own beside the file given. It is written before any key goes down, on the thread that
// presses it, so that a kill at any moment leaves every key it pressed named.
class HeldKeysRecord final
{
public:
    using Alert = std::function<void (const juce::String& title, const juce::String& message)>;

    // A record that cannot be written is logged, and told once through the alert, on the message thread.
    explicit HeldKeysRecord (juce::File recordFile, Alert alertUser = {});
    ~HeldKeysRecord();

    // Releases the keys that a record of this desktop, left by a run that is gone, names and that the
    // desktop's simulated keyboard still holds, logs it and removes the record. A record of another
    // desktop or of a run still going is left as it is, and one that is not a plain file of this user's
    // is ignored, both with a log line; one that names no desktop (an earlier version's, also at the
    // path given) is logged and removed, its keys left alone. Once the log is open, before this run
    // presses any key.
    void releaseKeysLeftDown();

    // This desktop's record beside the file given; nothing without a desktop.
    static juce::File recordFor (const juce::File& recordFile, const juce::String& displayName);

private:
    void releaseKeysOf (const juce::File& recordFile);
    void removeRecord (const juce::File& recordFile);
    // Brings the file up to date now.
    void update();
    juce::File getFile();

    const juce::File baseFile;
    juce::File file;
    // The lines naming this display and process.
    juce::String writer;
    bool fileChosen = false;
    // What the file holds as last written; empty while there is no file of this run.
    juce::String written;
    bool failureLogged = false;
    const Alert alert;
    bool alerted = false;
};
