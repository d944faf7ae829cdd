#include "platform/crash/SymbolReport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace crash
{
namespace
{
    // The argument that makes the program's binary name frames instead of starting.
    constexpr const char* namingArgument = "--kestrova-name-crash-frames";
    constexpr long namingTimeoutMs = 10000;

    // ---- In the crashed process: async-signal-safe, nothing allocated, no lock taken ----

    using AddressText = std::array<char, 2 + 2 * sizeof (std::uintptr_t) + 1>;

    // In static storage, since the crashed thread may be on a small stack.
    struct Launch
    {
        std::array<AddressText, maxFrames> addresses;
        std::array<char*, maxFrames + 3> arguments;
        int descriptor = -1;
    };
    Launch launch;
    alignas (64) std::array<char, 64 * 1024> launchStack;
    std::atomic_flag launchInUse = ATOMIC_FLAG_INIT;

    void formatAddress (std::uintptr_t address, AddressText& text) noexcept
    {
        text[0] = '0';
        text[1] = 'x';
        for (std::size_t digit = 0; digit < 2 * sizeof (address); ++digit)
            text[2 + digit] = "0123456789abcdef"[(address >> (4 * (2 * sizeof (address) - 1 - digit))) & 0xf];
        text.back() = '\0';
    }

    // Runs on `launchStack` in the crashed process's memory until the exec replaces it.
    int execNamingProcess (void*)
    {
        // A descriptor already at 1 keeps its close-on-exec flag through dup2.
        if (launch.descriptor == STDOUT_FILENO ? ::fcntl (STDOUT_FILENO, F_SETFD, 0) != 0
                                               : ::dup2 (launch.descriptor, STDOUT_FILENO) < 0)
            ::_exit (127);
        ::execve ("/proc/self/exe", launch.arguments.data(), environ);
        ::_exit (127);
    }

    long millisecondsSince (const timespec& start) noexcept
    {
        timespec now{};
        ::clock_gettime (CLOCK_MONOTONIC, &now);
        return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    }

    bool waitForSuccess (pid_t child) noexcept
    {
        timespec start{};
        ::clock_gettime (CLOCK_MONOTONIC, &start);
        for (;;)
        {
            int status = 0;
            const auto waited = ::waitpid (child, &status, __WALL | WNOHANG);
            if (waited == child)
                return WIFEXITED (status) && WEXITSTATUS (status) == 0;
            if (waited < 0 && errno != EINTR)
                return false;
            if (millisecondsSince (start) > namingTimeoutMs)
            {
                ::kill (child, SIGKILL);
                while (::waitpid (child, &status, __WALL) < 0 && errno == EINTR)
                    ;
                return false;
            }
            const timespec pause{0, 5000000};
            ::nanosleep (&pause, nullptr);
        }
    }

    // ---- In the fresh process: an ordinary program ----

    std::string moduleNameOf (Dwfl_Module* module)
    {
        const char* path =
            ::dwfl_module_info (module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        std::string name = path == nullptr ? "" : path;
        name = name.substr (name.find_last_of ('/') + 1);
        // Named "[vdso: pid]" by the reader of the process's maps; the colon would split the line.
        if (name.rfind ("[vdso", 0) == 0)
            return "[vdso]";
        return name;
    }

    std::string demangled (const char* symbol)
    {
        int status = 0;
        const std::unique_ptr<char, decltype (&std::free)> readable (
            abi::__cxa_demangle (symbol, nullptr, nullptr, &status), &std::free);
        return status == 0 && readable != nullptr ? readable.get() : symbol;
    }

    std::string hex (std::uint64_t number)
    {
        std::string digits;
        do
        {
            digits.insert (digits.begin(), "0123456789abcdef"[number % 16]);
            number /= 16;
        } while (number != 0);
        return digits;
    }

    // The frames' addresses arrive as arguments, in capture order; the process to read is the parent.
    int writeNamesOfArguments (int argc, char** argv)
    {
        // Never a network look-up of debug files from a crash.
        ::unsetenv ("DEBUGINFOD_URLS");

        char* debugInfoPath = nullptr;
        const Dwfl_Callbacks callbacks{dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                       &debugInfoPath};
        const std::unique_ptr<Dwfl, decltype (&::dwfl_end)> modules (::dwfl_begin (&callbacks), &::dwfl_end);
        if (modules == nullptr)
            return 1;
        ::dwfl_report_begin (modules.get());
        if (::dwfl_linux_proc_report (modules.get(), ::getppid()) != 0 ||
            ::dwfl_report_end (modules.get(), nullptr, nullptr) != 0)
            return 1;

        std::string report;
        for (int index = 0; index + 2 < argc; ++index)
        {
            const auto address = static_cast<Dwarf_Addr> (std::strtoull (argv[index + 2], nullptr, 16));
            auto* module = ::dwfl_addrmodule (modules.get(), address);
            GElf_Off offset = 0;
            GElf_Sym symbol{};
            const char* name = module == nullptr ? nullptr
                                                 : ::dwfl_module_addrinfo (module, address, &offset, &symbol,
                                                                           nullptr, nullptr, nullptr);
            if (name == nullptr || *name == '\0')
                continue;

            report += std::to_string (index) + ": ";
            if (const auto moduleName = moduleNameOf (module); !moduleName.empty())
                report += moduleName + ": ";
            report += demangled (name) + " + 0x" + hex (offset) + "\r\n";
        }

        // One write, so that a report is either whole or absent.
        for (std::size_t done = 0; done < report.size();)
        {
            const auto written = ::write (STDOUT_FILENO, report.data() + done, report.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return 1;
            done += static_cast<std::size_t> (written);
        }
        return 0;
    }

    // Before any other initialiser of the program: the naming process must not start the program.
    __attribute__ ((constructor (102))) void nameFramesWhenAsked (int argc, char** argv, char**)
    {
        if (argc >= 2 && std::strcmp (argv[1], namingArgument) == 0)
            ::_exit (writeNamesOfArguments (argc, argv));
    }
} // namespace

bool writeNamedFrames (int descriptor, void* const* frames, int count) noexcept
{
    if (launchInUse.test_and_set())
        return false;
    struct Release
    {
        ~Release() { launchInUse.clear(); }
    } release;

    count = std::clamp (count, 0, maxFrames);
    launch.descriptor = descriptor;
    // execve takes its arguments as writable but does not write them.
    launch.arguments[0] = const_cast<char*> ("kestrova-crash-report");
    launch.arguments[1] = const_cast<char*> (namingArgument);
    for (int index = 0; index < count; ++index)
    {
        formatAddress (reinterpret_cast<std::uintptr_t> (frames[index]),
                       launch.addresses[std::size_t (index)]);
        launch.arguments[std::size_t (index) + 2] = launch.addresses[std::size_t (index)].data();
    }
    launch.arguments[std::size_t (count) + 2] = nullptr;

    // Sharing the memory until the exec: no copy of a large process, and nothing charged for one. No
    // exit signal, so that neither a SIGCHLD handler nor an ignored SIGCHLD of the program sees it.
    const auto child =
        ::clone (execNamingProcess, launchStack.data() + launchStack.size(), CLONE_VM | CLONE_VFORK, nullptr);
    return child > 0 && waitForSuccess (child);
}
} // namespace crash
