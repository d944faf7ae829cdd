#include "core/Log.h"
#include "core/ProgramEnvironment.h"
#include "fuzz/FuzzInput.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The environment and the command line as the program starts: the first messages of the input are the
// values of HOME, XDG_CONFIG_HOME and KESTROVA_BLUETOOTH in turn (a missing one is unset), the rest are
// arguments. They are checked as main checks them, then read where the program and the framework read
// them: the home and application-data folders, the log folder, the Bluetooth choice, and every argument
// as the framework converts it.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array variables{"HOME", "XDG_CONFIG_HOME", "KESTROVA_BLUETOOTH"};

    std::vector<std::string> parts;
    fuzz::forEachLengthPrefixed (data, size,
                                 [&parts] (gsl::span<const std::uint8_t> bytes)
                                 { parts.emplace_back (bytes.begin(), bytes.end()); });

    for (std::size_t i = 0; i < variables.size(); ++i)
        if (i < parts.size())
            setenv (variables[i], parts[i].c_str(), 1);
        else
            unsetenv (variables[i]);

    unsetUnfitEnvironment();
    for (const auto* name : variables)
        if (const auto* value = std::getenv (name); value != nullptr && !isFitEnvironmentValue (name, value))
            std::abort();

    juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    getLogFolder();
    readEnvironmentText ("KESTROVA_BLUETOOTH");

    std::vector<char*> arguments;
    for (std::size_t i = variables.size(); i < parts.size(); ++i)
        arguments.push_back (parts[i].data());
    for (const auto* argument : fitArguments ((int) arguments.size(), arguments.data()))
        if (argument != nullptr)
            juce::String (juce::CharPointer_UTF8 (argument));
    return 0;
}
