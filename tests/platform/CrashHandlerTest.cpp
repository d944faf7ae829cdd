#include "platform/crash/CrashHandler.h"
#include "tests/platform/CrashInChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <regex>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

// A data object of the program, named in its symbol table.
volatile std::uint64_t kestrovaCrashTestData[8] = {};

namespace
{
// Mapped before any child is forked, so that the test knows the address a child faults at.
volatile char* const protectedPage =
    static_cast<volatile char*> (::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

std::string hex (const volatile void* address)
{
    char text[32];
    std::snprintf (text, sizeof (text), "0x%jx",
                   static_cast<std::uintmax_t> (reinterpret_cast<std::uintptr_t> (address)));
    return text;
}

void writeToProtectedPage()
{
    *protectedPage = 1;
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
// The barrier after a call keeps it a call, with a caller to report, rather than a jump.
#define KESTROVA_KEEP_CALLER asm volatile("" ::: "memory")

// The report's write faults.
void crashWhileTheReportIsWritten()
{
    writesBeforeFault = 0;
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

// Both read at run time, so that the compiler cannot turn the division into a comparison.
volatile int dividend = 7;
volatile int zero = 0;

__attribute__ ((no_sanitize ("undefined"))) void divideByZero()
{
    [[maybe_unused]] volatile int quotient = dividend / zero;
}

// As a call through a pointer to a destroyed object would: to where no code is loaded.
void (*volatile nowhere)() = nullptr;

void callThroughANullPointer()
{
    nowhere();
    KESTROVA_KEEP_CALLER;
}

void callIntoMemoryWithoutCode()
{
    reinterpret_cast<void (*)()> (const_cast<char*> (protectedPage))();
    KESTROVA_KEEP_CALLER;
}

void callIntoADataObject()
{
    reinterpret_cast<void (*)()> (const_cast<std::uint64_t*> (kestrovaCrashTestData))();
    KESTROVA_KEEP_CALLER;
}

// As code made at run time may do: a data address pushed, then a jump to where no code is loaded.
// The word on top of the stack is no return address.
void jumpAwayWithADataAddressOnTheStack()
{
    auto* code = static_cast<std::uint8_t*> (
        ::mmap (nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    const auto data = reinterpret_cast<std::uint64_t> (&kestrovaCrashTestData[4]);
    const std::uint64_t target = 0;
    std::uint8_t* next = code;
    *next++ = 0x48; // movabs rax, data
    *next++ = 0xb8;
    std::memcpy (next, &data, sizeof (data));
    next += sizeof (data);
    *next++ = 0x50; // push rax
    *next++ = 0x48; // movabs rax, target
    *next++ = 0xb8;
    std::memcpy (next, &target, sizeof (target));
    next += sizeof (target);
    *next++ = 0xff; // jmp rax
    *next++ = 0xe0;
    ::mprotect (code, 4096, PROT_READ | PROT_EXEC);
    reinterpret_cast<void (*)()> (code)();
    KESTROVA_KEEP_CALLER;
}

__attribute__ ((noinline)) void crashInAStaticFunction()
{
    writeToProtectedPage();
    KESTROVA_KEEP_CALLER;
}

void (*const crashInALambda)() = []() __attribute__ ((noinline))
{
    writeToProtectedPage();
    KESTROVA_KEEP_CALLER;
};

// As the audio, MIDI or Bluetooth thread would: any thread but the one that installed the handler.
void crashOnAnotherThread()
{
    std::thread (writeToProtectedPage).join();
}

// The test libraries lie beside the test.
void* loadTestLibrary (const char* name)
{
    char path[4096] = {};
    if (::readlink ("/proc/self/exe", path, sizeof (path) - 1) <= 0)
        return nullptr;
    const auto folder = std::string (path).substr (0, std::string (path).rfind ('/') + 1);
    return ::dlopen ((folder + name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// As a plug-in or the JACK library would: a library the program loads as it runs.
void crashInALibraryLoadedAtRunTime()
{
    auto* library = loadTestLibrary ("libkestrova_crashing_library.so");
    if (library == nullptr)
        ::_exit (3);
    reinterpret_cast<void (*)()> (::dlsym (library, "kestrovaCrashInLoadedLibrary"))();
    KESTROVA_KEEP_CALLER;
}

// As when the message thread crashes while a plug-in loads: the loader's lock is held meanwhile.
void crashWhileAnotherThreadLoadsALibrary()
{
    int held[2];
    if (::pipe (held) != 0)
        ::_exit (3);
    ::setenv ("KESTROVA_LOADER_HELD_FD", std::to_string (held[1]).c_str(), 1);
    std::thread ([] { loadTestLibrary ("libkestrova_loader_holding_library.so"); }).detach();
    char signal = 0;
    if (::read (held[0], &signal, 1) != 1)
        ::_exit (3);
    writeToProtectedPage();
}

// Set in a child, so that the process that names its frames misbehaves (see misnameWhenAsked): "fail" makes
// it fail, "nothing" end well having named nothing, "hang" never end.
constexpr const char* namingVariable = "KESTROVA_CRASH_TEST_NAMING";

// The process that names a report's frames is this binary started again; asked to, it misbehaves before it
// names anything (this initialiser runs before the handler's own).
__attribute__ ((constructor (101))) void misnameWhenAsked()
{
    const auto* naming = std::getenv (namingVariable);
    if (naming == nullptr)
        return;
    if (std::strcmp (naming, "nothing") == 0)
        ::_exit (0);
    if (std::strcmp (naming, "hang") == 0)
        for (;;)
            ::pause();
    ::_exit (1);
}

void abortAfterTheNamingProcess (const char* naming)
{
    ::setenv (namingVariable, naming, 1);
    std::abort();
}

// As a signal another process sends with kill, and one queued with a code of the sender's own.
void killThisProcess()
{
    ::kill (::getpid(), SIGSEGV);
    KESTROVA_KEEP_CALLER;
}

void queueASignalWithACodeOfItsOwn()
{
    siginfo_t info{};
    info.si_signo = SIGBUS;
    info.si_code = -42;
    info.si_pid = ::getpid();
    info.si_uid = ::getuid();
    ::syscall (SYS_rt_sigqueueinfo, ::getpid(), SIGBUS, &info);
    KESTROVA_KEEP_CALLER;
}

const std::regex frameLine{R"((^|\n)\d+: [^:\r\n]+: [^\r\n]+ \+ 0x[0-9a-f]+\r\n)"};

std::string escaped (const std::string& text)
{
    return std::regex_replace (text, std::regex{R"([.^$|()\[\]{}*+?\\])"}, R"(\$&)");
}

// The report's second line: the signal's.
std::string signalLineOf (const Death& death)
{
    const auto start = death.report.find ('\n') + 1;
    return death.report.substr (start, death.report.find ('\n', start) - start);
}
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

void overflowTheStackOfAnotherThread()
{
    std::thread (overflowTheStack).join();
}

namespace
{
void (*current)() = nullptr;

__attribute__ ((noinline)) void kestrovaCrashTestEntry()
{
    current();
    KESTROVA_KEEP_CALLER;
}

Death crashInChildThrough (void (*crash)())
{
    current = crash;
    return crashInChild (kestrovaCrashTestEntry);
}
} // namespace

TEST (CrashHandler, ReportsEachFatalSignalWithItsCauseAndASymbolisedBacktraceAndEndsByIt)
{
    const auto page = escaped (hex (protectedPage));
    struct Case
    {
        const char* name;
        void (*crash)();
        int signal;
        std::string signalLine; // a pattern; "<child>" stands for the crashed process
    };
    const Case cases[] = {
        {"segmentation fault", writeToProtectedPage, SIGSEGV,
         "Signal SIGSEGV, code SEGV_ACCERR, address " + page},
        {"bus error", readPastTheEndOfAMappedFile, SIGBUS,
         "Signal SIGBUS, code BUS_ADRERR, address 0x[0-9a-f]+"},
        {"illegal instruction", executeAnIllegalInstruction, SIGILL,
         "Signal SIGILL, code ILL_ILLOPN, address 0x[0-9a-f]+"},
        {"abort", abortTheProcess, SIGABRT, "Signal SIGABRT, code SI_TKILL, sent by process <child>"},
        {"division by zero", divideByZero, SIGFPE, "Signal SIGFPE, code FPE_INTDIV, address 0x[0-9a-f]+"},
        {"crash inside the allocator", crashInsideTheAllocator, SIGSEGV,
         "Signal SIGSEGV, code SEGV_ACCERR, address " + page},
        {"call through a null pointer", callThroughANullPointer, SIGSEGV,
         "Signal SIGSEGV, code SEGV_MAPERR, address 0x0"},
        {"call into memory that holds no code", callIntoMemoryWithoutCode, SIGSEGV,
         "Signal SIGSEGV, code SEGV_ACCERR, address " + page},
        {"call into a data object", callIntoADataObject, SIGSEGV,
         "Signal SIGSEGV, code SEGV_ACCERR, address " + escaped (hex (kestrovaCrashTestData))},
        {"crash while another thread holds the loader's lock", crashWhileAnotherThreadLoadsALibrary, SIGSEGV,
         "Signal SIGSEGV, code SEGV_ACCERR, address " + page},
        {"signal sent with kill", killThisProcess, SIGSEGV,
         "Signal SIGSEGV, code SI_USER, sent by process <child>"},
        {"signal queued with a code of the sender's own", queueASignalWithACodeOfItsOwn, SIGBUS,
         "Signal SIGBUS, code -42, sent by process <child>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto death = crashInChildThrough (c.crash);

        ASSERT_FALSE (death.hung) << death.report;
        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_EQ (WTERMSIG (death.status), c.signal);
        EXPECT_EQ (death.report.rfind ("Application crash!\n", 0), 0u) << death.report;
        const auto signalLine =
            std::regex_replace (c.signalLine, std::regex{"<child>"}, std::to_string (death.pid));
        EXPECT_TRUE (std::regex_match (signalLineOf (death), std::regex{signalLine})) << death.report;
        EXPECT_TRUE (std::regex_search (death.report, frameLine)) << death.report;
        EXPECT_NE (death.report.find ("kestrovaCrashTestEntry"), std::string::npos) << death.report;
    }
}

// What the dynamic symbol tables never held: names local to a file and the libraries' own.
TEST (CrashHandler, NamesFramesOfLocalFunctionsLambdasAndLibrariesLoadedAtRunTime)
{
    struct Case
    {
        const char* name;
        void (*crash)();
        const char* line; // a pattern of one frame's line
    };
    const Case cases[] = {
        {"static function", crashInAStaticFunction,
         R"(\d+: kestrova_crash\w*tests: \(anonymous namespace\)::crashInAStaticFunction\(\) \+ 0x)"},
        {"lambda", crashInALambda, R"(\d+: kestrova_crash\w*tests: [^\r\n]*\{lambda\(\)#1\}[^\r\n]* \+ 0x)"},
        {"the C library's thread start", crashOnAnotherThread, R"(\d+: libc\.so\.6: start_thread \+ 0x)"},
        {"library loaded at run time", crashInALibraryLoadedAtRunTime,
         R"(\d+: libkestrova_crashing_library\.so: \(anonymous namespace\)::crashInsideTheLoadedLibrary\(\) \+ 0x)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto death = crashInChildThrough (c.crash);

        ASSERT_FALSE (death.hung) << death.report;
        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_TRUE (std::regex_search (death.report, std::regex{c.line})) << death.report;
    }
}

TEST (CrashHandler, TakesOnlyAnAddressInLoadedCodeForTheCallersReturn)
{
    const auto death = crashInChildThrough (jumpAwayWithADataAddressOnTheStack);

    ASSERT_FALSE (death.hung) << death.report;
    ASSERT_TRUE (WIFSIGNALED (death.status));
    EXPECT_EQ (WTERMSIG (death.status), SIGSEGV);
    EXPECT_TRUE (std::regex_search (death.report, frameLine)) << death.report;
    EXPECT_EQ (death.report.find ("kestrovaCrashTestData"), std::string::npos) << death.report;
}

// Whatever the naming process does, the report ends, and names what the dynamic symbol tables in memory hold;
// without taking the loader's lock, which a thread that crashed while loading a library holds for good.
TEST (CrashHandler, NamesFramesLeftUnnamedByTheExportedSymbolsAndEndsWhateverTheNamingProcessDoes)
{
    struct Case
    {
        const char* name;
        void (*crash)();
        int signal;
        const char* frame; // a pattern of one frame's line, if any
    };
    const Case cases[] = {
        {"it fails", [] { abortAfterTheNamingProcess ("fail"); }, SIGABRT,
         R"(\d+: libc\.so\.6: abort \+ 0x)"},
        {"it ends well having named nothing", [] { abortAfterTheNamingProcess ("nothing"); }, SIGABRT,
         R"(\d+: libc\.so\.6: abort \+ 0x)"},
        {"it never ends", [] { abortAfterTheNamingProcess ("hang"); }, SIGABRT,
         R"(\d+: libc\.so\.6: abort \+ 0x)"},
        {"it fails while another thread holds the loader's lock",
         []
         {
             ::setenv (namingVariable, "fail", 1);
             crashWhileAnotherThreadLoadsALibrary();
         },
         SIGSEGV, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto death = crashInChildThrough (c.crash);

        ASSERT_FALSE (death.hung) << death.report;
        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_EQ (WTERMSIG (death.status), c.signal);
        EXPECT_EQ (death.report.rfind ("Application crash!\n", 0), 0u) << death.report;
        if (c.frame != nullptr)
        {
            EXPECT_TRUE (std::regex_search (death.report, std::regex{c.frame})) << death.report;
        }
        EXPECT_EQ (death.report.find ("Application crash!", 1), std::string::npos) << "one report only";
    }
}

// Each frame's line carries its place in the capture, counting the frames without a name too, so that the
// report reads as the stack was: from the capture itself (0) to the outermost frame, where the thread
// started.
TEST (CrashHandler, NumbersTheFramesInCaptureOrderFromTheCaptureToTheOutermost)
{
    const auto lines = [] (const Death& death)
    {
        std::vector<std::pair<int, std::string>> found;
        const std::regex line{R"((\d+): [^\r\n]+ \+ 0x[0-9a-f]+\r\n)"};
        for (std::sregex_iterator match (death.report.begin(), death.report.end(), line), end; match != end;
             ++match)
            found.emplace_back (std::stoi ((*match)[1]), match->str());
        return found;
    };
    const auto indexOf = [] (const std::vector<std::pair<int, std::string>>& found, const std::regex& frame)
    {
        for (const auto& [index, text] : found)
            if (std::regex_search (text, frame))
                return index;
        return -1;
    };

    const auto named = crashInChildThrough (abortTheProcess);
    ASSERT_FALSE (named.hung) << named.report;
    const auto all = lines (named);
    ASSERT_FALSE (all.empty()) << named.report;
    EXPECT_EQ (all.front().first, 0) << named.report;
    EXPECT_TRUE (std::is_sorted (all.begin(), all.end()) &&
                 std::adjacent_find (all.begin(), all.end(),
                                     [] (const auto& a, const auto& b)
                                     { return a.first == b.first; }) == all.end())
        << named.report;
    EXPECT_TRUE (std::regex_match (all.back().second,
                                   std::regex{R"(\d+: kestrova_crash\w*tests: _start \+ 0x[0-9a-f]+\r\n)"}))
        << named.report;

    // Named from the exported symbols alone, most frames have no line: the ones that do keep their place.
    const auto exported = crashInChildThrough ([] { abortAfterTheNamingProcess ("nothing"); });
    ASSERT_FALSE (exported.hung) << exported.report;
    const std::regex abortFrame{R"(: libc\.so\.6: abort \+ 0x)"};
    EXPECT_GE (indexOf (all, abortFrame), 0) << named.report;
    EXPECT_EQ (indexOf (lines (exported), abortFrame), indexOf (all, abortFrame)) << named.report << "\n"
                                                                                  << exported.report;
}

// Frame 0 is the capture itself; under a sanitizer the sanitizer's interposed capture routine comes
// first.
TEST (CrashHandler, BacktraceStartsWithItsOwnFrameAndHasOnlySymbolisedLines)
{
    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    crash::writeBacktrace (fds[1]);
    ::close (fds[1]);
    std::string backtrace;
    char buffer[4096];
    for (auto received = ::read (fds[0], buffer, sizeof (buffer)); received > 0;
         received = ::read (fds[0], buffer, sizeof (buffer)))
        backtrace.append (buffer, static_cast<std::size_t> (received));
    ::close (fds[0]);

    const std::regex firstLine{
        R"(^(0: libasan[^\r\n]*\r\n)?\d+: [^\r\n]*: crash::writeBacktrace\(int\) \+ 0x)"};
    EXPECT_TRUE (std::regex_search (backtrace, firstLine)) << backtrace;
    ASSERT_GE (backtrace.size(), 2u);
    ASSERT_EQ (backtrace.substr (backtrace.size() - 2), "\r\n");

    const std::regex line{R"(\d+: ([^:\r\n]+: )?[^\r\n]+ \+ 0x[0-9a-f]+)"};
    std::size_t start = 0;
    for (auto end = backtrace.find ("\r\n"); end != std::string::npos; end = backtrace.find ("\r\n", start))
    {
        const auto text = backtrace.substr (start, end - start);
        EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos) << "every line ends in CR LF";
        EXPECT_TRUE (std::regex_match (text, line)) << text;
        start = end + 2;
    }
}

TEST (CrashHandler, EndsTheProcessWhenTheCrashLeavesLittleRoomForTheReport)
{
    struct Case
    {
        const char* name;
        void (*crash)();
        int signal;
        const char* frame; // named in the report, if any
    };
    const Case cases[] = {
        {"stack overflow", overflowTheStack, SIGSEGV, "recurseWithoutEnd"},
        {"stack overflow on another thread", overflowTheStackOfAnotherThread, SIGSEGV, "recurseWithoutEnd"},
        {"crash inside the report", crashWhileTheReportIsWritten, SIGSEGV, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto death = crashInChild (c.crash);

        ASSERT_FALSE (death.hung) << death.report;
        ASSERT_TRUE (WIFSIGNALED (death.status));
        EXPECT_EQ (WTERMSIG (death.status), c.signal);
        EXPECT_EQ (death.report.rfind ("Application crash!\n", 0), 0u) << death.report;
        EXPECT_EQ (death.report.find ("Application crash!", 1), std::string::npos) << "one report only";
        if (c.frame != nullptr)
            EXPECT_NE (death.report.find (c.frame), std::string::npos) << death.report;
    }
}

namespace
{
std::string linkTarget (const char* link)
{
    char target[4096] = {};
    const auto length = ::readlink (link, target, sizeof (target) - 1);
    return length > 0 ? std::string (target, std::size_t (length)) : std::string();
}

// Set for a copy of this program that crashActingCopy starts: "replace" or "delete", then the report's path.
constexpr const char* copyVariable = "KESTROVA_CRASH_TEST_COPY";

// As a package upgrade does to a running program: its file is replaced by another build renamed over it, or
// deleted. The copy then crashes before the tests would start (after the naming process's initialiser).
__attribute__ ((constructor)) void crashAsAnUpgradedCopyWhenAsked()
{
    const auto* asked = std::getenv (copyVariable);
    if (asked == nullptr)
        return;
    const std::string request = asked;
    const auto mode = request.substr (0, request.find (' '));
    ::unsetenv (copyVariable);
    crash::installHandler (request.substr (request.find (' ') + 1));

    const auto self = linkTarget ("/proc/self/exe");
    if (mode == "replace")
    {
        const auto upgrade = self + ".new";
        std::filesystem::copy_file ("/bin/true", upgrade);
        std::filesystem::rename (upgrade, self);
    }
    else
    {
        std::filesystem::remove (self);
    }

    current = abortTheProcess;
    kestrovaCrashTestEntry();
}

Death crashAnUpgradedCopy (const std::string& mode)
{
    char folder[] = "/tmp/kestrova-crash-copy-XXXXXX";
    if (::mkdtemp (folder) == nullptr)
        return {};
    const auto self = std::filesystem::path (linkTarget ("/proc/self/exe"));
    const auto copy = std::filesystem::path (folder) / self.filename();
    std::filesystem::copy_file (self, copy);
    const auto report = std::string (folder) + "/report";

    const auto pid = ::fork();
    if (pid == 0)
    {
        ::setenv (copyVariable, (mode + " " + report).c_str(), 1);
        ::execl (copy.c_str(), copy.c_str(), nullptr);
        ::_exit (3);
    }
    auto death = awaitDeath (pid, report);
    std::filesystem::remove_all (folder);
    return death;
}

// As the message thread logs while another thread crashes: lines appended to the file one write each.
void crashWhileAnotherThreadLogs()
{
    std::atomic<bool> logging{false};
    std::thread (
        [&logging]
        {
            const auto log = ::open (childReportPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            constexpr char line[] = "A line of another thread\r\n";
            for (;;)
            {
                if (::write (log, line, sizeof (line) - 1) > 0)
                    logging = true;
            }
        })
        .detach();
    while (!logging)
        ::sched_yield();
    writeToProtectedPage();
}
} // namespace

// After an upgrade the program's file on disk is another build, or nothing: the frames are named as the
// crashed process loaded them.
TEST (CrashHandler, NamesTheProgramsFramesWhenItsFileWasReplacedOrDeleted)
{
    for (const auto* mode : {"replace", "delete"})
    {
        SCOPED_TRACE (mode);
        const auto death = crashAnUpgradedCopy (mode);

        ASSERT_FALSE (death.hung) << death.report;
        ASSERT_TRUE (WIFSIGNALED (death.status)) << death.status;
        EXPECT_EQ (WTERMSIG (death.status), SIGABRT);
        EXPECT_TRUE (std::regex_search (
            death.report,
            std::regex{
                R"(\d+: kestrova_crash\w*tests: \(anonymous namespace\)::kestrovaCrashTestEntry\(\) \+ 0x)"}))
            << death.report;
        EXPECT_EQ (death.report.find ("(deleted)"), std::string::npos) << death.report;
    }
}

TEST (CrashHandler, AReportIsWholeThoughAnotherThreadWritesToTheFileMeanwhile)
{
    const auto death = crashInChild (crashWhileAnotherThreadLogs);
    ASSERT_FALSE (death.hung) << death.report;

    const auto start = death.report.find ("Application crash!");
    ASSERT_NE (start, std::string::npos) << death.report;
    auto end = start;
    for (std::sregex_iterator
             match (death.report.begin() + (std::ptrdiff_t) start, death.report.end(), frameLine),
         none;
         match != none; ++match)
        end = start + (std::size_t) match->position() + (std::size_t) match->length();
    ASSERT_GT (end, start) << death.report;
    EXPECT_EQ (death.report.substr (start, end - start).find ("A line of another thread"), std::string::npos)
        << death.report.substr (start, end - start);
}
