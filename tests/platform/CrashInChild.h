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

// Runs `crash` in a child process with the handler installed and collects the report file. A child
// that neither ends nor reports within thirty seconds is taken for hung and killed.
inline Death crashInChild (void (*crash)())
{
    char path[] = "/tmp/kestrova-crash-report-XXXXXX";
    const auto file = ::mkstemp (path);
    ::close (file);

    Death death;
    death.pid = ::fork();
    if (death.pid == 0)
    {
        crash::installHandler (path);
        crash();
        ::_exit (0);
    }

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
    text << std::ifstream (path, std::ios::binary).rdbuf();
    death.report = text.str();
    std::remove (path);
    return death;
}
