#include "core/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
juce::Time localTime (int hours, int minutes, int seconds, int milliseconds)
{
    return juce::Time (2026, 11, 10, hours, minutes, seconds, milliseconds, true);
}

struct CurrentLogger
{
    std::unique_ptr<juce::FileLogger> logger = createLogger();
    ~CurrentLogger() { juce::Logger::setCurrentLogger (nullptr); }
};
} // namespace

TEST (LogLine, MillisecondsHaveThreeDigitsSoThatLinesSortInTimeOrder)
{
    struct Case
    {
        int milliseconds;
        const char* expected;
    };
    for (const auto& c :
         {Case{7, "2026-12-10 14:03:02.007 - text"}, Case{70, "2026-12-10 14:03:02.070 - text"},
          Case{0, "2026-12-10 14:03:02.000 - text"}, Case{999, "2026-12-10 14:03:02.999 - text"}})
        EXPECT_EQ (formatLogLine (localTime (14, 3, 2, c.milliseconds), "text"), c.expected);
}

TEST (LogFile, HeaderNameAndLines)
{
    CurrentLogger current;
    const auto file = current.logger->getLogFile();
    EXPECT_EQ (file.getParentDirectory(), getLogFolder());
    EXPECT_TRUE (file.getFileName().startsWith ("Kestrova"));
    EXPECT_TRUE (file.hasFileExtension (".log"));

    logMessage ("answer {} from {}", 42, juce::String ("Kestrova"));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("\r\n" + juce::String::repeatedString ("*", 58) +
                                  "\r\nKestrova logfile\r\nLog started: "));
    EXPECT_TRUE (text.contains (" - answer 42 from Kestrova\r\n"));
}

TEST (LogFile, TwoStartsInOneSecondGetTwoFiles)
{
    CurrentLogger first;
    CurrentLogger second;
    EXPECT_NE (first.logger->getLogFile(), second.logger->getLogFile());
    EXPECT_TRUE (first.logger->getLogFile().existsAsFile());
    EXPECT_TRUE (second.logger->getLogFile().existsAsFile());
}

TEST (LogFile, ALineWithMalformedBytesIsWrittenOneCharacterPerByte)
{
    CurrentLogger current;

    // An overlong zero in a name read from outside: as a string it overran the logger's copies.
    logMessage ("name {} read", std::string ("A\xc0\x80"
                                             "B"));

    const auto expected = juce::String ("name A") + juce::String::charToString (0xc0) +
                          juce::String::charToString (0x80) + "B read";
    EXPECT_TRUE (current.logger->getLogFile().loadFileAsString().contains (expected));
}

// A crash report is appended to the log file from another thread in one write: it must neither be written
// over by a line nor split one.
TEST (LogFile, LinesAndWhatAnotherWriterAppendsMeanwhileAreAllKeptWhole)
{
    CurrentLogger current;
    const auto path = current.logger->getLogFile().getFullPathName().toStdString();
    constexpr int count = 2000;

    std::thread other (
        [&path]
        {
            const auto file = ::open (path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            for (int index = 0; index < count; ++index)
            {
                const auto record = "<other " + std::to_string (index) + ">\n";
                [[maybe_unused]] const auto written = ::write (file, record.data(), record.size());
            }
            ::close (file);
        });
    for (int index = 0; index < count; ++index)
        logMessage ("logged {}", index);
    other.join();

    const auto text = current.logger->getLogFile().loadFileAsString();
    for (int index = 0; index < count; ++index)
    {
        const auto number = juce::String (index);
        ASSERT_TRUE (text.contains ("<other " + number + ">\n")) << index;
        ASSERT_TRUE (text.contains (" - logged " + number + "\r\n")) << index;
    }
}
