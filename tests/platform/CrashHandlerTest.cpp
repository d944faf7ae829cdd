#include "platform/crash/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int reportPipe = -1;

void writeReportToPipe (const juce::String& report)
{
    const auto* text = report.toRawUTF8();
    auto remaining = report.getNumBytesAsUTF8();
    while (remaining > 0)
    {
        const auto written = ::write (reportPipe, text, remaining);
        if (written <= 0)
            return;
        text += written;
        remaining -= static_cast<std::size_t> (written);
    }
}

void writeToProtectedPage()
{
    auto* page =
        static_cast<volatile char*> (::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *page = 1;
}

// A crash while the report is being written must end the process, not start another report.
void writeReportThenFault (const juce::String& report)
{
    writeReportToPipe (report);
    writeToProtectedPage();
}

void readPastTheEndOfAMappedFile()
{
    char name[] = "/tmp/kestrova-crash-XXXXXX";
    const auto file = ::mkstemp (name);
    ::unlink (name);
    auto* mapped = static_cast<volatile char*> (::mmap (nullptr, 4096, PROT_READ, MAP_SHARED, file, 0));
    [[maybe_unused]] const char byte = *mapped;
}

void executeAnIllegalInstruction()
{
    __builtin_trap();
}

void abortTheProcess()
{
    std::abort();
}

void raiseFloatingPointError()
{
    ::raise (SIGFPE);
}

struct Death
{
    std::string report;
    int status = 0;
};

// Runs `crash` in a child process with the handler installed and collects what the sink received.
Death crashInChild (void (*crash)(), crash::Sink sink = writeReportToPipe)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return {};

    const auto child = ::fork();
    if (child == 0)
    {
        ::close (fds[0]);
        reportPipe = fds[1];
        crash::installHandler (sink);
        crash();
        ::_exit (0);
    }

    ::close (fds[1]);
    Death death;
    char buffer[4096];
    for (auto received = ::read (fds[0], buffer, sizeof (buffer)); received > 0;
         received = ::read (fds[0], buffer, sizeof (buffer)))
        death.report.append (buffer, static_cast<std::size_t> (received));
    ::close (fds[0]);
    ::waitpid (child, &death.status, 0);
    return death;
}

const std::regex frameLine{R"((^|\n)\d+: [^:\r\n]+: [^\r\n]+ \+ 0x[0-9a-f]+\r\n)"};
} // namespace

volatile int recursionLimit = std::numeric_limits<int>::max();

__attribute__ ((noinline)) int recurseWithoutEnd (int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char> (depth);
    return depth < recursionLimit ? recurseWithoutEnd (depth + 1) + frame[0] : 0;
}

void overflowTheStack()
{
    recurseWithoutEnd (0);
}

// Not static: the crashing frame must be in the dynamic symbol table to be named in the report.
__attribute__ ((noinline)) void kestrovaCrashTestEntry (void (*crash)())
{
    crash();
}

TEST (CrashHandler, ReportsEachFatalSignalWithASymbolisedBacktraceAndEndsByIt)
{
    struct Case
    {
        const char* name;
        void (*crash)();
        int signal;
    };
    const Case cases[] = {
        {"segmentation fault", writeToProtectedPage, SIGSEGV},
        {"bus error", readPastTheEndOfAMappedFile, SIGBUS},
        {"illegal instruction", executeAnIllegalInstruction, SIGILL},
        {"abort", abortTheProcess, SIGABRT},
        {"floating-point error", raiseFloatingPointError, SIGFPE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        static void (*current)() = nullptr;
        current = c.crash;
        const auto death = crashInChild ([] { kestrovaCrashTestEntry (current); });

        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_EQ (WTERMSIG (death.status), c.signal);
        EXPECT_EQ (death.report.rfind ("Application crash!\n", 0), 0u) << death.report;
        EXPECT_TRUE (std::regex_search (death.report, frameLine)) << death.report;
        EXPECT_NE (death.report.find ("kestrovaCrashTestEntry(void (*)())"), std::string::npos)
            << death.report;
    }
}

// Frame 0 is the capture itself; under a sanitizer an interposed capture routine without a symbol may
// come first, so the first line names the capture rather than being frame 0.
TEST (CrashHandler, BacktraceStartsWithItsOwnFrameAndHasOnlySymbolisedLines)
{
    const auto backtrace = crash::takeBacktrace();
    EXPECT_TRUE (
        backtrace.upToFirstOccurrenceOf ("\r\n", false, false).contains ("crash::takeBacktrace() + 0x"))
        << backtrace;
    ASSERT_TRUE (backtrace.endsWith ("\r\n"));

    const std::regex line{R"(\d+: ([^:\r\n]+: )?[^\r\n]+ \+ 0x[0-9a-f]+)"};
    EXPECT_FALSE (backtrace.replace ("\r\n", "").containsAnyOf ("\r\n")) << "every line ends in CR LF";
    for (const auto& text : juce::StringArray::fromLines (backtrace.dropLastCharacters (2)))
        EXPECT_TRUE (std::regex_match (text.toStdString(), line)) << text;
}

TEST (CrashHandler, EndsTheProcessWhenTheCrashLeavesLittleRoomForTheReport)
{
    struct Case
    {
        const char* name;
        void (*crash)();
        crash::Sink sink;
        int signal;
    };
    const Case cases[] = {
        {"stack overflow", overflowTheStack, writeReportToPipe, SIGSEGV},
        {"crash inside the report", abortTheProcess, writeReportThenFault, SIGSEGV},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto death = crashInChild (c.crash, c.sink);

        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_EQ (WTERMSIG (death.status), c.signal);
        EXPECT_EQ (death.report.rfind ("Application crash!\n", 0), 0u) << death.report;
        EXPECT_EQ (juce::String (death.report).indexOf (1, "Application crash!"), -1) << "one report only";
    }
}
