#include "platform/crash/CrashHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <new>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
void writeToProtectedPage()
{
    auto* page =
        static_cast<volatile char*> (::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *page = 1;
}

// Stand-ins for the C library's writer and the allocator, to crash inside the report and inside an
// allocation. Until a child process arms them they only forward.
std::atomic<int> writesBeforeFault{-1};
std::atomic<bool> crashInNextAllocation{false};
std::atomic<bool> allocatorHeldByTheCrash{false};

void* allocate (std::size_t size)
{
    // Like an allocator whose lock the crashed thread still holds: whoever allocates next waits forever.
    while (allocatorHeldByTheCrash.load())
        ::pause();

    if (crashInNextAllocation.exchange (false))
    {
        allocatorHeldByTheCrash = true;
        writeToProtectedPage();
    }

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

extern "C" ssize_t write (int descriptor, const void* data, size_t size)
{
    // Once only, so that a second report, were one started, could be written and seen.
    if (writesBeforeFault.load() == 0)
    {
        writesBeforeFault = -1;
        writeToProtectedPage();
    }
    if (writesBeforeFault.load() > 0)
        --writesBeforeFault;
    return ::syscall (SYS_write, descriptor, data, size);
}

void* operator new (std::size_t size)
{
    return allocate (size);
}

void* operator new[] (std::size_t size)
{
    return allocate (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void operator delete (void* memory) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory, std::size_t) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, const std::nothrow_t&) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory, const std::nothrow_t&) noexcept
{
    std::free (memory);
}

namespace
{
// The first write of the report (its heading) goes through; the next one faults.
void crashWhileTheReportIsWritten()
{
    writesBeforeFault = 1;
    std::abort();
}

void crashInsideTheAllocator()
{
    crashInNextAllocation = true;
    ::operator delete (::operator new (sizeof (int)));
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

// As a call through a pointer to a destroyed object would: to where no code is loaded. The barrier
// after the call keeps it a call, with a caller to report.
void (*volatile nowhere)() = nullptr;

void callThroughANullPointer()
{
    nowhere();
    asm volatile("" ::: "memory");
}

void callIntoMemoryWithoutCode()
{
    auto* page = ::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    reinterpret_cast<void (*)()> (page)();
    asm volatile("" ::: "memory");
}

struct Death
{
    std::string report;
    int status = 0;
    bool hung = false;
};

// Runs `crash` in a child process with the handler installed and collects the report file. A child
// that neither ends nor reports within ten seconds is taken for hung and killed.
Death crashInChild (void (*crash)())
{
    const juce::TemporaryFile reportFile;

    const auto child = ::fork();
    if (child == 0)
    {
        crash::installHandler (reportFile.getFile());
        crash();
        ::_exit (0);
    }

    Death death;
    for (int waited = 0; ::waitpid (child, &death.status, WNOHANG) != child; waited += 10)
    {
        if (waited >= 10000)
        {
            death.hung = true;
            ::kill (child, SIGKILL);
            ::waitpid (child, &death.status, 0);
            break;
        }
        ::usleep (10000);
    }

    death.report = reportFile.getFile().loadFileAsString().toStdString();
    return death;
}

const std::regex frameLine{R"((^|\n)\d+: [^:\r\n]+: [^\r\n]+ \+ 0x[0-9a-f]+\r\n)"};
} // namespace

// The sanitizer would give every thread an alternate stack of its own; without it, as in the program's
// release build, only the handler gives threads theirs, and that is what these tests hold.
extern "C" const char* __asan_default_options()
{
    return "use_sigaltstack=0";
}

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

// As the audio, MIDI or Bluetooth thread would: any thread but the one that installed the handler.
void overflowTheStackOfAnotherThread()
{
    std::thread (overflowTheStack).join();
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
        {"crash inside the allocator", crashInsideTheAllocator, SIGSEGV},
        {"call through a null pointer", callThroughANullPointer, SIGSEGV},
        {"call into memory that holds no code", callIntoMemoryWithoutCode, SIGSEGV},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        static void (*current)() = nullptr;
        current = c.crash;
        const auto death = crashInChild ([] { kestrovaCrashTestEntry (current); });

        ASSERT_FALSE (death.hung) << death.report;
        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_EQ (WTERMSIG (death.status), c.signal);
        EXPECT_EQ (death.report.rfind ("Application crash!\n", 0), 0u) << death.report;
        EXPECT_TRUE (std::regex_search (death.report, frameLine)) << death.report;
        EXPECT_NE (death.report.find ("kestrovaCrashTestEntry"), std::string::npos) << death.report;
    }
}

// Frame 0 is the capture itself; under a sanitizer an interposed capture routine without a symbol may
// come first, so the first line names the capture rather than being frame 0.
TEST (CrashHandler, BacktraceStartsWithItsOwnFrameAndHasOnlySymbolisedLines)
{
    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    crash::writeBacktrace (fds[1]);
    ::close (fds[1]);
    juce::MemoryBlock bytes;
    char buffer[4096];
    for (auto received = ::read (fds[0], buffer, sizeof (buffer)); received > 0;
         received = ::read (fds[0], buffer, sizeof (buffer)))
        bytes.append (buffer, static_cast<std::size_t> (received));
    ::close (fds[0]);

    const auto backtrace = bytes.toString();
    const std::regex firstLine{R"(^\d+: [^\r\n]*writeBacktrace[^\r\n]* \+ 0x)"};
    EXPECT_TRUE (std::regex_search (backtrace.toStdString(), firstLine)) << backtrace;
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
        int signal;
    };
    const Case cases[] = {
        {"stack overflow", overflowTheStack, SIGSEGV},
        {"stack overflow on another thread", overflowTheStackOfAnotherThread, SIGSEGV},
        {"crash inside the report", crashWhileTheReportIsWritten, SIGSEGV},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto death = crashInChild (c.crash);

        ASSERT_FALSE (death.hung) << death.report;
        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_EQ (WTERMSIG (death.status), c.signal);
        EXPECT_EQ (death.report.rfind ("Application crash!\n", 0), 0u) << death.report;
        EXPECT_EQ (juce::String (death.report).indexOf (1, "Application crash!"), -1) << "one report only";
    }
}
