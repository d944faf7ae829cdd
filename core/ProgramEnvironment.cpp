#include "core/ProgramEnvironment.h"

#include "core/Utf8Check.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr std::array folderVariables{"HOME", "XDG_CONFIG_HOME", "TMPDIR"};
constexpr std::array textVariables{"KESTROVA_BLUETOOTH", "USER"};

// Stands in for a program name that is not well-formed.
char programName[] = "Kestrova";

bool isWellFormed (std::string_view text)
{
    return isWellFormedUtf8 (text.data(), text.size());
}
} // namespace

bool isFitEnvironmentValue (std::string_view name, std::string_view value)
{
    if (!isWellFormed (value))
        return false;

    for (const auto* folder : folderVariables)
        if (name == folder)
            return value.substr (0, 1) == "/";

    return true;
}

void unsetUnfitEnvironment()
{
    auto check = [] (const char* name)
    {
        if (const auto* value = std::getenv (name); value != nullptr && !isFitEnvironmentValue (name, value))
            unsetenv (name);
    };
    for (const auto* name : folderVariables)
        check (name);
    for (const auto* name : textVariables)
        check (name);
}

std::vector<char*> fitArguments (int argc, char** argv)
{
    std::vector<char*> fit;
    for (int i = 0; i < argc; ++i)
    {
        if (isWellFormed (argv[i]))
            fit.push_back (argv[i]);
        else if (i == 0)
            fit.push_back (programName);
    }
    fit.push_back (nullptr);
    return fit;
}

juce::String readEnvironmentText (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? stringFromOutside (value, std::strlen (value)) : juce::String();
}
