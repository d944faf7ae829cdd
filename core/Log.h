#pragma once

#include "core/StringFormatter.h"
#include "core/Utf8Check.h"

#include <memory>

// Creates this run's log file in the user application-data folder, makes it the current logger and
// hands it to its owner, the processor.
std::unique_ptr<juce::FileLogger> createLogger();

// The folder every log file lies in.
juce::File getLogFolder();

// One log line as written to the file: local time, milliseconds in three digits, " - ", text.
juce::String formatLogLine (juce::Time time, const juce::String& text);

// Appends a time-stamped line to the current log file; does nothing while no log file is open.
void logMessage (const juce::String& text);

template <typename... Args>
void logMessage (fmt::format_string<Args...> format, Args&&... args)
{
    // The line may carry bytes from outside, so it becomes a string through the strict check.
    const auto line = fmt::format (format, std::forward<Args> (args)...);
    logMessage (stringFromOutside (line.data(), line.size()));
}
