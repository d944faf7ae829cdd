#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <thread>

class SaveFailureReport;
class StatePersistence;

// The session saved under "filterState" without holding the window: the processor's state is gathered
// in turns of the message loop of their own, then encoded and the settings file written on a thread of
// its own. One save at a time. A save at once ends the one under way first (finish), so that it writes
// the latest state last and never beside an older one. Message thread.
class BackgroundSessionSave
{
public:
    BackgroundSessionSave (juce::PropertiesFile& settings, StatePersistence& persistence,
                           SaveFailureReport& report);
    ~BackgroundSessionSave();

    // Starts a save unless one is under way.
    void start();
    // Ends the save under way: the gathering stops, an encoding is dropped, and a write waits to end; a
    // write that failed is reported and leaves the settings to save.
    void finish();
    bool isUnderWay() const noexcept { return step != Step::idle; }

private:
    enum class Step
    {
        idle,
        gathering,
        encoding,
        writing
    };

    void stateGathered (juce::MemoryBlock state);
    void stateEncoded();
    // Runs the work on the worker, then the next step on the message thread unless the save has ended.
    void runOnWorker (std::function<void()> work, void (BackgroundSessionSave::*next)());
    void reportWrite();

    juce::PropertiesFile& settings;
    StatePersistence& persistence;
    SaveFailureReport& report;
    Step step = Step::idle;
    // Counts the saves, so that what a finished save posted finds it gone.
    std::uint64_t saveNumber = 0;
    std::thread worker;
    // What the worker made; read after it has been joined.
    juce::String encodedState;
    juce::Result written = juce::Result::ok();

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundSessionSave)
    JUCE_DECLARE_NON_COPYABLE (BackgroundSessionSave)
};
