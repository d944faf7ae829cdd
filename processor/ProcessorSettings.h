#pragma once

#include "processor/SaveFailureReport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class ProgramServices;

// The program's own settings file: the known-plug-in list and the last bank file saved.
class ProcessorSettings
{
public:
    explicit ProcessorSettings (ProgramServices& program);

    // Opens the file; a malformed one is set aside first, a path that is no readable file is left alone
    // with the settings in memory, and the user told of either once the window stands.
    void open();
    // Writes pending changes; a failure is logged and, once until a save succeeds again, alerted.
    bool save();
    // At shut-down: a failure is only logged, as nobody is left to be alerted.
    void saveOnShutDown();

    // Valid once opened.
    juce::PropertiesFile& getFile() noexcept { return *file; }

private:
    ProgramServices& program;
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> file;
    SaveFailureReport saveReport;
    bool leftAlone = false;

    JUCE_DECLARE_NON_COPYABLE (ProcessorSettings)
};
