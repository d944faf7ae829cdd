#include "processor/ProcessorSettings.h"

#include "core/FileReplacement.h"
#include "core/Log.h"
#include "core/SettingsFileSaving.h"
#include "core/TextFileCheck.h"
#include "processor/ProgramServices.h"
#include "processor/SetAsideReport.h"

ProcessorSettings::ProcessorSettings (ProgramServices& programToUse)
    : program (programToUse)
    , saveReport (programToUse.getServices().alertUser)
{
}

void ProcessorSettings::open()
{
    options.applicationName = "Kestrova";
    options.filenameSuffix = "";
    // Named here rather than by the options, whose file on this platform would lie in the home folder
    // and carry a trailing full stop.
    const auto location = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Kestrova")
                              .getChildFile ("Kestrova");
    constexpr auto startsAfresh =
        "the list of scanned plug-ins starts empty and \"Save\" asks where to save the preset bank";
    removeLeftoverTemporaryFiles (location);

    if (const auto unusable = findUnusableSettingsFile (location))
    {
        logMessage ("The plug-in settings file {} {}; it is left alone", location.getFullPathName(),
                    *unusable);
        program.addStartUpNotice (describeLeftAlone (
            "The plug-in settings file " + location.getFullPathName(), *unusable, startsAfresh));
        leftAlone = true;
        file = std::make_unique<juce::PropertiesFile> (juce::File(), settingsOptionsSavedHere (options));
        return;
    }

    if (const auto setAside = setAsideMalformedSettingsFile (location))
    {
        logMessage (setAside->describe());
        program.addStartUpNotice (describeSetAside ("The plug-in settings file " + location.getFullPathName(),
                                                    startsAfresh, setAside->keptIn));
    }
    file = std::make_unique<juce::PropertiesFile> (location, settingsOptionsSavedHere (options));
}

bool ProcessorSettings::save()
{
    // The user was told at start that nothing is saved this run.
    if (leftAlone)
        return false;
    return saveReport.check (saveSettingsIfNeeded (*file), file->getFile());
}

void ProcessorSettings::saveOnShutDown()
{
    if (file == nullptr || leftAlone)
        return;
    if (const auto saved = saveSettingsIfNeeded (*file); saved.failed())
        logMessage ("Could not save the settings to {}: {}", file->getFile().getFullPathName(),
                    saved.getErrorMessage());
}
