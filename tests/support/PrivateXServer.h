#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// An X server of the suite's own, with no other suite's windows or grabs; bare, or with the openbox
// window manager as on a desktop, where focus and stacking go through the manager.
class PrivateXServer
{
public:
    enum class WindowManager
    {
        none,
        openbox
    };

    explicit PrivateXServer (WindowManager manager = WindowManager::none)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;

        serverPid = ::fork();
        if (serverPid == 0)
        {
            ::close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            // No GL extension: nothing of ours draws through it, and it loads a renderer at every start.
            runQuietly ("Xvfb", {"-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                                 "-noreset", "-extension", "GLX"});
        }
        ::close (fds[1]);

        std::string number;
        char c = 0;
        while (serverPid > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);
        if (number.empty())
            return;

        if (manager == WindowManager::openbox && !startWindowManager (":" + number))
            return;
        name = ":" + number;
    }

    ~PrivateXServer()
    {
        for (const auto pid : {managerPid, serverPid})
            if (pid > 0)
            {
                ::kill (pid, SIGTERM);
                ::waitpid (pid, nullptr, 0);
            }
        if (managedMarker.exists())
            managedMarker.deleteFile();
    }

    // Empty when the server, or the window manager asked for, did not start.
    juce::String name;

    // 0 without one.
    pid_t getWindowManagerPid() const { return managerPid; }

private:
    // In the child: runs the program with its output discarded; it ends with the suite, even when the
    // suite crashes.
    [[noreturn]] static void runQuietly (const char* program, std::initializer_list<const char*> arguments)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        const auto quiet = ::open ("/dev/null", O_WRONLY);
        ::dup2 (quiet, STDOUT_FILENO);
        ::dup2 (quiet, STDERR_FILENO);

        std::vector<const char*> argv{program};
        argv.insert (argv.end(), arguments.begin(), arguments.end());
        argv.push_back (nullptr);
        ::execvp (program, const_cast<char* const*> (argv.data()));
        ::_exit (127);
    }

    // The manager tells when it manages the screen; only then do the suite's windows meet it.
    bool startWindowManager (const std::string& display)
    {
        managedMarker = juce::File::createTempFile ("openbox-managed");
        const auto startup = "touch " + managedMarker.getFullPathName().toStdString();

        managerPid = ::fork();
        if (managerPid == 0)
        {
            ::setenv ("DISPLAY", display.c_str(), 1);
            runQuietly ("openbox", {"--sm-disable", "--startup", startup.c_str()});
        }

        for (auto waited = 0; managerPid > 0 && waited < startBoundMs; waited += pollMs)
        {
            if (managedMarker.exists())
                return true;
            if (::waitpid (managerPid, nullptr, WNOHANG) == managerPid)
            {
                managerPid = 0;
                break;
            }
            juce::Thread::sleep (pollMs);
        }
        return false;
    }

    static constexpr int startBoundMs = 10000;
    static constexpr int pollMs = 20;

    pid_t serverPid = 0;
    pid_t managerPid = 0;
    juce::File managedMarker;
};
