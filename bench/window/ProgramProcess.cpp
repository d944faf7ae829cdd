#include "ProgramProcess.h"

#include "ProgramDesktop.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace window_answer
{
namespace
{
    // utime and stime of a /proc stat file, in seconds.
    double statCpuSeconds (const std::string& path)
    {
        std::ifstream file (path);
        std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        // The command name may hold spaces: the fields count from its closing parenthesis.
        const auto close = text.rfind (')');
        if (close == std::string::npos)
            return 0.0;
        std::istringstream fields (text.substr (close + 2));
        std::string field;
        // state is field 3; utime and stime are 14 and 15.
        for (int index = 3; index < 14 && fields >> field; ++index)
        {
        }
        double user = 0, system = 0;
        fields >> user >> system;
        return (user + system) / static_cast<double> (sysconf (_SC_CLK_TCK));
    }
} // namespace

ProgramProcess::ProgramProcess (const std::string& executable, std::string folder)
    : logFolder (std::move (folder))
{
    std::vector<char*> arguments{const_cast<char*> (executable.c_str()), nullptr};
    if (posix_spawn (&child, executable.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        child = -1;
}

ProgramProcess::~ProgramProcess()
{
    if (isRunning())
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
}

bool ProgramProcess::isRunning()
{
    if (child <= 0)
        return false;
    int status = 0;
    if (waitpid (child, &status, WNOHANG) == 0)
        return true;
    ended = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    child = -1;
    return false;
}

int ProgramProcess::logLinesWith (const std::string& text)
{
    // The newest log is this run's: the program starts one per run.
    if (logFile.empty())
    {
        std::error_code error;
        auto newest = std::filesystem::file_time_type::min();
        for (const auto& entry : std::filesystem::directory_iterator (logFolder, error))
            if (entry.path().extension() == ".log" && entry.last_write_time() > newest)
            {
                newest = entry.last_write_time();
                logFile = entry.path().string();
            }
    }
    std::ifstream file (logFile);
    file.seekg ((std::streamoff) logText.size());
    logText.append ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    int count = 0;
    for (auto at = logText.find (text); at != std::string::npos; at = logText.find (text, at + text.size()))
        ++count;
    return count;
}

double ProgramProcess::residentMiB() const
{
    std::ifstream status ("/proc/" + std::to_string (child) + "/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

double ProgramProcess::cpuSeconds() const
{
    return statCpuSeconds ("/proc/" + std::to_string (child) + "/stat");
}

double ProgramProcess::messageThreadCpuSeconds() const
{
    return statCpuSeconds ("/proc/" + std::to_string (child) + "/task/" + std::to_string (child) + "/stat");
}

std::optional<double> ProgramProcess::terminate (double timeoutMs)
{
    if (!isRunning())
        return std::nullopt;
    const auto sent = nowMs();
    kill (child, SIGTERM);
    while (nowMs() - sent < timeoutMs)
    {
        if (!isRunning())
            return nowMs() - sent;
        sleepMs (1.0);
    }
    return std::nullopt;
}
} // namespace window_answer
