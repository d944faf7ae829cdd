#pragma once

#include <juce_events/juce_events.h>

// A file naming the keys this program holds down on the desktop, kept while it holds any, so that the
// next start can let go of what a killed run left down: the desktop keeps a simulated key down after
// its program has gone. One record at a time. It is written on the message thread after the strokes
// that change it, so a stroke never waits on the disk, and a key pressed and released at once costs no
// write at all.
class HeldKeysRecord final : private juce::AsyncUpdater
{
public:
    explicit HeldKeysRecord (juce::File recordFile);
    ~HeldKeysRecord() override;

    // Releases the keys the file names that the desktop still shows down, and logs it; then the file
    // names what this run holds, or goes. Once the log is open, before this run presses any key.
    void releaseKeysLeftDown();

private:
    // Brings the file up to date now (message thread).
    void update();
    void handleAsyncUpdate() override;

    const juce::File file;
    // What the file holds as last written; empty while there is no file of this run.
    juce::String written;
    bool failureLogged = false;
};
