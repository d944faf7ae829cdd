#pragma once

#include "platform/crash/CrashHandler.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct Death
{
    std::string report;
    int status = 0;
    pid_t pid = 0;
    bool hung = false;
};

// The report file of the child crashInChild runs, as the child sees it.
inline std::string childReportPath;

// Waits for the process to end and collects its report file, which it then removes. A child that neither
// ends nor reports within thirty seconds is taken for hung and killed.
inline Death awaitDeath (pid_t pid, const std::string& reportPath)
{
    Death death;
    death.pid = pid;
    for (int waited = 0; ::waitpid (death.pid, &death.status, WNOHANG) != death.pid; waited += 10)
    {
        if (waited >= 30000)
        {
            death.hung = true;
            ::kill (death.pid, SIGKILL);
            ::waitpid (death.pid, &death.status, 0);
            break;
        }
        ::usleep (10000);
    }

    std::ostringstream text;
    text << std::ifstream (reportPath, std::ios::binary).rdbuf();
    death.report = text.str();
    std::remove (reportPath.c_str());
    return death;
}

// Runs `crash` in a child process with the handler installed and collects the report file.
inline Death crashInChild (void (*crash)())
{
    char path[] = "/tmp/kestrova-crash-report-XXXXXX";
    const auto file = ::mkstemp (path);
    ::close (file);

    const auto pid = ::fork();
    if (pid == 0)
    {
        childReportPath = path;
        crash::installHandler (path);
        crash();
        ::_exit (0);
    }
    return awaitDeath (pid, path);
}
