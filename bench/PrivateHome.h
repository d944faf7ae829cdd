#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The processor keeps a log and a properties file: they go to a home of their own, never the user's.
class PrivateHome
{
public:
    PrivateHome()
    {
        std::string pattern = "/tmp/kestrova-bench-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            return;
        folder = pattern;
        std::filesystem::create_directories (folder / ".config");
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    }

    ~PrivateHome()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

private:
    std::filesystem::path folder;
};
