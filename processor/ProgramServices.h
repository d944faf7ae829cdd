#pragma once

#include "processor/ProcessorServices.h"
#include "processor/SetAsideReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The services the program was started with, and what they made once for the whole program: the
// look-and-feel, the log file and the application update. Message thread.
class ProgramServices
{
public:
    // Fills in the clock and the executor the caller left out.
    explicit ProgramServices (ProcessorServices servicesToUse);
    // The log file is closed and the look-and-feel is no longer the default once everything else is gone.
    ~ProgramServices();

    const ProcessorServices& getServices() const noexcept { return services; }
    // None when the services make no look-and-feel (a program without a window).
    juce::LookAndFeel* getLookAndFeel() const noexcept { return lookAndFeel.get(); }
    void makeLookAndFeelDefault();
    // None when no log file could be made.
    juce::FileLogger* getLogger() const noexcept { return logger.get(); }
    // Runs the silent update check of the services' updater, if there is one.
    void checkForApplicationUpdate();

    // What the editor tells the user once the window stands (a file of theirs set aside); it takes
    // them when it shows its start-up warnings.
    void addStartUpNotice (StartUpNotice notice);
    std::vector<StartUpNotice> takeStartUpNotices();
    const std::vector<StartUpNotice>& getStartUpNotices() const noexcept { return startUpNotices; }

private:
    ProcessorServices services;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<juce::FileLogger> logger;
    std::unique_ptr<ApplicationUpdate> appUpdater;
    std::vector<StartUpNotice> startUpNotices;

    JUCE_DECLARE_NON_COPYABLE (ProgramServices)
};
