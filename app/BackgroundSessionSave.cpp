#include "app/BackgroundSessionSave.h"

#include "core/IdentifiersModel.h"
#include "core/SettingsFileSaving.h"
#include "processor/SaveFailureReport.h"
#include "processor/StatePersistence.h"

BackgroundSessionSave::BackgroundSessionSave (juce::PropertiesFile& settingsToSave,
                                              StatePersistence& statePersistence,
                                              SaveFailureReport& failureReport)
    : settings (settingsToSave)
    , persistence (statePersistence)
    , report (failureReport)
{
}

BackgroundSessionSave::~BackgroundSessionSave()
{
    finish();
}

void BackgroundSessionSave::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isUnderWay())
        return;

    step = Step::gathering;
    persistence.gatherStateInTurns (
        [weak = juce::WeakReference<BackgroundSessionSave> (this),
         number = saveNumber] (std::optional<juce::MemoryBlock> state)
        {
            if (weak == nullptr || weak->saveNumber != number)
                return;
            if (state)
                weak->stateGathered (std::move (*state));
            else
                weak->finish();
        });
}

void BackgroundSessionSave::finish()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isUnderWay())
        return;

    persistence.cancelGathering();
    if (worker.joinable())
        worker.join();
    if (step == Step::writing)
        reportWrite();
    encodedState = {};
    step = Step::idle;
    ++saveNumber;
}

void BackgroundSessionSave::stateGathered (juce::MemoryBlock state)
{
    step = Step::encoding;
    runOnWorker ([this, gathered = std::move (state)] { encodedState = memoryBlockText (gathered); },
                 &BackgroundSessionSave::stateEncoded);
}

void BackgroundSessionSave::stateEncoded()
{
    // The same text leaves the settings as they were: nothing is written.
    settings.setValue (IDs::filterState.toString(), std::exchange (encodedState, {}));
    if (!settings.needsToBeSaved())
    {
        finish();
        return;
    }

    juce::StringPairArray properties;
    {
        const juce::ScopedLock lock (settings.getLock());
        properties = settings.getAllProperties();
    }
    // Taken as saved now: a change while the file is written asks for a save of its own, and a failed
    // write asks again.
    settings.setNeedsToBeSaved (false);
    step = Step::writing;
    runOnWorker ([this, properties, file = settings.getFile()]
                 { written = writeSettingsFile (file, settingsFileText (properties)); },
                 &BackgroundSessionSave::finish);
}

void BackgroundSessionSave::reportWrite()
{
    if (written.failed())
        settings.setNeedsToBeSaved (true);
    report.check (written, settings.getFile());
}

void BackgroundSessionSave::runOnWorker (std::function<void()> work, void (BackgroundSessionSave::*next)())
{
    if (worker.joinable())
        worker.join();
    worker = std::thread (
        [work = std::move (work), next, weak = juce::WeakReference<BackgroundSessionSave> (this),
         number = saveNumber]
        {
            work();
            juce::MessageManager::callAsync (
                [weak, next, number]
                {
                    if (weak == nullptr || weak->saveNumber != number)
                        return;
                    weak->worker.join();
                    (weak.get()->*next)();
                });
        });
}
