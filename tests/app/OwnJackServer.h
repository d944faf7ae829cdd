#pragma once

#include "tests/app/ShellDesktop.h"
#include "tests/support/TestPaths.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The JACK implementations of Linux desktops, as the tests run them: jack2's server, jack1's (whose Debian
// package conflicts with jack2's, so scripts/setup unpacks it into a folder of its own and the tests run
// it in a mount namespace where it stands at /usr/bin/jackd, the path its library asks), and PipeWire's
// JACK library in front of a PipeWire server.
enum class JackKind
{
    jack2,
    jack1,
    pipewire
};

namespace own_jack
{
inline constexpr auto jack2Server = "/usr/bin/jackd";
inline constexpr auto pipewireServer = "/usr/bin/pipewire";
inline constexpr auto pipewireJackLibraries = "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack";
inline constexpr auto jack1Root = "/usr/local/lib/kestrova-tests/jack1";
// Start-up under the sanitizers and a busy machine take seconds; this only bounds a wait.
inline constexpr auto serverStartMs = 90000;

inline const char* nameOf (JackKind kind)
{
    return kind == JackKind::jack2 ? "jack2" : kind == JackKind::jack1 ? "jack1" : "PipeWire";
}

// Starts the command with its output thrown away; -1 when it could not start.
inline pid_t spawnQuietly (const std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (const auto& argument : arguments)
        pointers.push_back (const_cast<char*> (argument.c_str()));
    pointers.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp (&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

inline bool commandSucceeds (const std::vector<std::string>& arguments)
{
    const auto pid = spawnQuietly (arguments);
    int status = 0;
    return pid != -1 && waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Why the implementation cannot run on this machine; empty when it can.
inline std::string whyMissing (JackKind kind)
{
    switch (kind)
    {
        case JackKind::jack2:
            return juce::File (jack2Server).existsAsFile() ? "" : "jack2's server is not installed";
        case JackKind::pipewire:
            return juce::File (pipewireServer).existsAsFile() &&
                           juce::File (pipewireJackLibraries).getChildFile ("libjack.so.0").exists()
                       ? ""
                       : "PipeWire or its JACK library is not installed";
        case JackKind::jack1:
            if (!juce::File (jack1Root).getChildFile ("usr/bin/jackd").existsAsFile())
                return "jack1 is not unpacked in " + std::string (jack1Root) + " (scripts/setup does it)";
            return commandSucceeds ({"unshare", "-m", "true"}) ? "" : "no mount namespace can be made here";
    }
    return {};
}
} // namespace own_jack

// A server of the kind, the test's own, under a name no other run gives its own, for as long as this
// lives; while it does, the programs this process starts reach it through the kind's own library.
class OwnJackServer
{
public:
    explicit OwnJackServer (JackKind kindToRun)
        : kind (kindToRun)
        , environment (clientVariables (kindToRun, runtimeFolder.getFullPathName().toStdString()))
    {
        runtimeFolder.createDirectory();
        ::chmod (runtimeFolder.getFullPathName().toRawUTF8(), 0700);
        start();
    }

    ~OwnJackServer()
    {
        stop();
        runtimeFolder.deleteRecursively();
    }

    // The command that runs the program under this kind: jack1's clients in a namespace of their own.
    std::vector<std::string> command (std::vector<std::string> arguments) const
    {
        if (kind != JackKind::jack1)
            return arguments;
        const auto jack1Server = std::string (own_jack::jack1Root) + "/usr/bin/jackd";
        std::vector<std::string> wrapped{"unshare", "-m", "sh", "-c",
                                         "mount --bind " + jack1Server +
                                             " /usr/bin/jackd && exec \"$0\" \"$@\""};
        wrapped.insert (wrapped.end(), arguments.begin(), arguments.end());
        return wrapped;
    }

    // The server's ports, each with the ports it is connected to, as `jack_lsp -c` lists them.
    juce::String connections() const
    {
        juce::StringArray arguments;
        for (const auto& argument : command ({"jack_lsp", "-c"}))
            arguments.add (argument);
        juce::ChildProcess lister;
        if (!lister.start (arguments))
            return {};
        return lister.readAllProcessOutput();
    }

    // Whether the server lists its sound card's ports, or does within the bound.
    bool answers() const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) own_jack::serverStartMs;
        while (pid > 0 && !connections().contains ("system:playback_1"))
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (50);
        }
        return pid > 0;
    }

    // The client connected to the server's first playback port other than the server's own; empty for none.
    juce::String clientPlayingIntoTheServer() const
    {
        const auto lines = juce::StringArray::fromLines (connections());
        for (int index = lines.indexOf ("system:playback_1") + 1; index > 0 && index < lines.size(); ++index)
        {
            if (!lines[index].startsWithChar (' '))
                break;
            if (const auto port = lines[index].trim(); !port.startsWith ("system:"))
                return port.upToFirstOccurrenceOf (":", false, false);
        }
        return {};
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    const std::string serverName = "kestrova-test-" + std::to_string (::getpid());

private:
    static std::vector<std::pair<std::string, std::string>> clientVariables (JackKind kind,
                                                                             const std::string& runtime)
    {
        const auto name = "kestrova-test-" + std::to_string (::getpid());
        switch (kind)
        {
            case JackKind::jack2:
                return {{"JACK_DEFAULT_SERVER", name}};
            case JackKind::jack1:
            {
                const auto libraries = std::string (own_jack::jack1Root) + "/usr/lib/x86_64-linux-gnu";
                return {{"JACK_DEFAULT_SERVER", name},
                        {"LD_LIBRARY_PATH", libraries},
                        {"JACK_DRIVER_DIR", libraries + "/jack"}};
            }
            case JackKind::pipewire:
                // What `pw-jack` does: PipeWire's JACK library first on the path.
                return {{"JACK_DEFAULT_SERVER", name},
                        {"XDG_RUNTIME_DIR", runtime},
                        {"LD_LIBRARY_PATH", own_jack::pipewireJackLibraries}};
        }
        return {};
    }

    void start()
    {
        std::vector<std::string> arguments;
        if (kind == JackKind::pipewire)
        {
            arguments = {own_jack::pipewireServer};
            ::setenv ("PIPEWIRE_CONFIG_NAME",
                      juce::File (test_paths::fixtures)
                          .getChildFile ("sound/pipewire-null-sink.conf")
                          .getFullPathName()
                          .toRawUTF8(),
                      1);
        }
        else
            arguments = command ({"jackd", "--no-realtime", "-n", serverName, "-d", "dummy"});

        pid = own_jack::spawnQuietly (arguments);
        ::unsetenv ("PIPEWIRE_CONFIG_NAME");
    }

    const JackKind kind;
    const juce::File runtimeFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getNonexistentChildFile ("kestrova-jack", "");
    const ChildEnvironment environment;
    pid_t pid = -1;
};
