#include "core/ProgramEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace
{
// Sets a variable for the test and puts back what was there.
class Variable
{
public:
    Variable (const char* variableName, const std::string& value)
        : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            saved = old;
        setenv (name, value.c_str(), 1);
    }

    ~Variable()
    {
        if (saved.has_value())
            setenv (name, saved->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};
} // namespace

TEST (ProgramEnvironment, FoldersMustBeAbsoluteAndEveryValueWellFormed)
{
    struct Case
    {
        const char* name;
        std::string value;
        bool fit;
    };
    for (const auto& c : {
             Case{"HOME", "/home/user", true},
             Case{"HOME", "~", false},
             Case{"HOME", "~/", false},
             Case{"HOME", "", false},
             Case{"HOME", "home/user", false},
             Case{"HOME", "\xff//", false},
             Case{"HOME", "/home/\xc0\xaf", false},
             Case{"XDG_CONFIG_HOME", "~/.config", false},
             Case{"XDG_CONFIG_HOME", "/home/user/.config", true},
             Case{"TMPDIR", "tmp", false},
             Case{"KESTROVA_BLUETOOTH", "sim", true},
             Case{"KESTROVA_BLUETOOTH", "s\xc0\xafm", false},
             Case{"USER", "Ren\xc3\xa9", true},
         })
    {
        SCOPED_TRACE (std::string (c.name) + "=" + c.value);
        EXPECT_EQ (isFitEnvironmentValue (c.name, c.value), c.fit);
    }
}

// The framework's home lookup recursed without end on each of these; unset, it takes the password
// entry's home.
TEST (ProgramEnvironment, AHomeThatIsNotAnAbsolutePathIsTreatedAsUnset)
{
    const auto* entry = getpwuid (getuid());
    ASSERT_NE (entry, nullptr);

    for (const auto* home : {"~", "~/", "\xff//"})
    {
        SCOPED_TRACE (home);
        const Variable variable ("HOME", home);
        unsetUnfitEnvironment();
        EXPECT_EQ (std::getenv ("HOME"), nullptr);
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(),
                   juce::String::fromUTF8 (entry->pw_dir));
    }
}

TEST (ProgramEnvironment, OnlyWellFormedArgumentsReachTheFramework)
{
    char name[] = "/usr/bin/kestrova", plain[] = "--plain", overlong[] = "\xc0\xaf",
         accented[] = "caf\xc3\xa9";
    char* argv[] = {name, plain, overlong, accented};
    const auto fit = fitArguments (4, argv);
    ASSERT_EQ (fit.size(), 4u);
    EXPECT_EQ (fit[0], name);
    EXPECT_EQ (fit[1], plain);
    EXPECT_EQ (fit[2], accented);
    EXPECT_EQ (fit[3], nullptr);

    char badName[] = "/usr/bin/\xe0\x80\xaf";
    char* badArgv[] = {badName};
    EXPECT_STREQ (fitArguments (1, badArgv)[0], "Kestrova");
}

TEST (ProgramEnvironment, TextIsReadThroughTheStrictReader)
{
    const Variable variable ("KESTROVA_BLUETOOTH", "s\xc0\xafm");
    const auto text = readEnvironmentText ("KESTROVA_BLUETOOTH");
    EXPECT_EQ (text.length(), 4);
    EXPECT_NE (text, "sim");
    EXPECT_TRUE (readEnvironmentText ("KESTROVA_NOT_SET_ANYWHERE").isEmpty());
}
