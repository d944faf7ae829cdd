#pragma once

#include <optional>
#include <string>

// The measured program as a child process, started as a user starts it, and what the system tells of it:
// its log, its resident memory, its processor time.
namespace window_answer
{
class ProgramProcess
{
public:
    // Starts the binary with the environment of this process; its log is read from logFolder.
    ProgramProcess (const std::string& executable, std::string logFolder);
    ~ProgramProcess();

    ProgramProcess (const ProgramProcess&) = delete;
    ProgramProcess& operator= (const ProgramProcess&) = delete;

    int pid() const { return child; }
    bool isRunning();

    // How many lines of the program's log so far hold the text.
    int logLinesWith (const std::string& text);
    double residentMiB() const;
    // Seconds of processor time, of the whole process or of its first (message) thread.
    double cpuSeconds() const;
    double messageThreadCpuSeconds() const;

    // Sends SIGTERM and waits for the end; the milliseconds it took, or nothing past the time-out (then
    // the process is killed).
    std::optional<double> terminate (double timeoutMs);
    // How it ended: its exit code, or 128 and the signal that ended it; nothing while it runs.
    std::optional<int> exitCode() const { return ended; }

private:
    int child = -1;
    std::optional<int> ended;
    const std::string logFolder;
    std::string logText;
    std::string logFile;
};
} // namespace window_answer
