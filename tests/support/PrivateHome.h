#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Tests and benchmarks never touch the real user's files (the processor keeps a log and a properties
// file): the process gets a home of its own under /tmp, removed again at the end so that runs leave
// nothing behind.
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
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

private:
    std::filesystem::path folder;
};
