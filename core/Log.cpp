#include "core/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Writes each line in one write to the end of the file, as the file is then: a crash report, written in one
// write to the end of the same file from another thread, lands before or after a line. The framework's
// logger writes a line and its line end apart, at the end the file had when it opened it, over anything
// appended since.
class AppendingFileLogger final : public juce::FileLogger
{
public:
    using FileLogger::FileLogger;

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock lock (appendLock);
        const auto line = message + "\r\n";
        const auto descriptor = ::open (getLogFile().getFullPathName().toRawUTF8(),
                                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return;
        const char* next = line.toRawUTF8();
        for (auto remaining = line.getNumBytesAsUTF8(); remaining > 0;)
        {
            const auto written = ::write (descriptor, next, remaining);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            next += written;
            remaining -= static_cast<std::size_t> (written);
        }
        ::close (descriptor);
    }

private:
    juce::CriticalSection appendLock;
};
} // namespace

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

    auto logger = std::make_unique<AppendingFileLogger> (file, "Kestrova logfile", 0);
    juce::Logger::setCurrentLogger (logger.get());
    return std::unique_ptr<juce::FileLogger> (std::move (logger));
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
