#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// Tests and benchmarks never touch the real user's files (the processor keeps a log and a properties
// file): the process gets a home of its own under /tmp, removed again at the end so that runs leave
// nothing behind. A test that reads what the program keeps there holds one of its own, so that no
// earlier test's files are in it; the home before comes back when it goes.
class PrivateHome
{
public:
    explicit PrivateHome (const std::string& prefix)
    {
        auto pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            return;

        folder = pattern;
        const auto config = folder / ".config";
        std::filesystem::create_directories (config);
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    }

    ~PrivateHome()
    {
        if (folder.empty())
            return;
        restore ("HOME", homeBefore);
        restore ("XDG_CONFIG_HOME", configBefore);
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

private:
    static std::optional<std::string> read (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    const std::optional<std::string> homeBefore = read ("HOME");
    const std::optional<std::string> configBefore = read ("XDG_CONFIG_HOME");
    std::filesystem::path folder;
};
