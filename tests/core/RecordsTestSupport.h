#pragma once

#include "core/Log.h"

#include <gsl/span>

#include <cstdint>
#include <string_view>
#include <vector>

namespace RecordsTest
{
// Bytes written by hand as hexadecimal pairs; spaces, newlines and "|" only help the eye.
inline std::vector<std::uint8_t> hex (std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    int pending = -1;

    for (auto c : text)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (c));

        if (digit < 0)
            continue;

        if (pending < 0)
        {
            pending = digit;
        }
        else
        {
            bytes.push_back (static_cast<std::uint8_t> (pending * 16 + digit));
            pending = -1;
        }
    }

    return bytes;
}

inline std::vector<std::uint8_t> concat (std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts)
        bytes.insert (bytes.end(), part.begin(), part.end());
    return bytes;
}

// Makes a log file current for the test's lifetime, so the lines a parser writes can be read.
class CapturedLog
{
public:
    CapturedLog()
        : logger (createLogger())
    {
    }
    ~CapturedLog()
    {
        juce::Logger::setCurrentLogger (nullptr);
        if (logger != nullptr)
            logger->getLogFile().deleteFile();
    }

    juce::String text() const
    {
        return logger != nullptr ? logger->getLogFile().loadFileAsString() : juce::String();
    }

private:
    std::unique_ptr<juce::FileLogger> logger;
};
} // namespace RecordsTest
