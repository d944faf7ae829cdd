#include "core/Log.h"

juce::File getLogFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Brivo Zuvuveriziz");
}

std::unique_ptr<juce::FileLogger> createLogger()
{
    // Built by hand rather than with the framework's date-stamped logger, whose folder on this
    // platform is the home folder itself.
    const auto folder = getLogFolder();
    folder.createDirectory();

    const auto name = "Kestrova" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");
    const auto file = folder.getChildFile (name + ".log").getNonexistentSibling();

    auto logger = std::make_unique<juce::FileLogger> (file, "Kestrova logfile", 0);
    juce::Logger::setCurrentLogger (logger.get());
    return logger;
}

juce::String formatLogLine (juce::Time time, const juce::String& text)
{
    // Three digits, so that lines sort as they were written: ".52" is 520 ms, and 52 ms reads ".052".
    return time.formatted ("%Y-%m-%d %H:%M:%S.") + juce::String (time.getMilliseconds()).paddedLeft ('0', 3) +
           " - " + text;
}

void logMessage (const juce::String& text)
{
    const auto now = juce::Time::getCurrentTime();
    if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
        fileLogger->logMessage (formatLogLine (now, text));
}
