#include "processor/ProcessorSettings.h"

#include "core/Log.h"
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
    if (const auto setAside = setAsideMalformedSettingsFile (location))
    {
        logMessage (setAside->describe());
        program.addStartUpNotice (describeSetAside (
            "The plug-in settings file " + location.getFullPathName(),
            "the list of scanned plug-ins starts empty and \"Save\" asks where to save the preset bank",
            setAside->keptIn));
    }
    file = std::make_unique<juce::PropertiesFile> (location, options);
}

bool ProcessorSettings::save()
{
    return saveReport.check (file->saveIfNeeded(), file->getFile());
}

void ProcessorSettings::saveOnShutDown()
{
    // Deleted later, the file would save itself with nobody to hear of a failure.
    if (file != nullptr && !file->saveIfNeeded())
        logMessage ("Could not save the settings to {}", file->getFile().getFullPathName());
}
