#include "platform/crash/SymbolReport.h"

#include "platform/crash/ExportedSymbols.h"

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
#include <fstream>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace crash
{
namespace
{
    // The argument that makes the program's binary name frames instead of starting.
    constexpr const char* namingArgument = "--kestrova-name-crash-frames";
    constexpr long namingTimeoutMs = 10000;
    constexpr int pollIntervalMs = 5;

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

    // What the naming process wrote: its lines, in the order of the frames.
    struct Names
    {
        std::array<char, maxFrames * maxFrameLineLength> text;
        std::size_t length = 0;
    };
    Names names;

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

    // Reads what the process has written so far; what does not fit is read and dropped, so that the process
    // never waits for room. False once it has closed its end.
    bool readNames (int descriptor) noexcept
    {
        for (;;)
        {
            std::array<char, 4096> dropped;
            const auto room = names.text.size() - names.length;
            const auto received = room > 0 ? ::read (descriptor, names.text.data() + names.length, room)
                                           : ::read (descriptor, dropped.data(), dropped.size());
            if (received < 0 && errno == EINTR)
                continue;
            if (received == 0)
                return false;
            if (received < 0)
                return true;
            if (room > 0)
                names.length += static_cast<std::size_t> (received);
        }
    }

    // Collects the names the process writes until it ends; true when it ended well within the bound.
    bool collectNames (pid_t child, int descriptor) noexcept
    {
        timespec start{};
        ::clock_gettime (CLOCK_MONOTONIC, &start);
        names.length = 0;
        for (auto open = true;;)
        {
            if (open)
                open = readNames (descriptor);

            int status = 0;
            const auto waited = ::waitpid (child, &status, __WALL | WNOHANG);
            if (waited == child)
            {
                // Its end closed as it exited: what it wrote is all there.
                if (open)
                    readNames (descriptor);
                return WIFEXITED (status) && WEXITSTATUS (status) == 0;
            }
            if (waited < 0 && errno != EINTR)
                return false;
            if (millisecondsSince (start) > namingTimeoutMs)
            {
                ::kill (child, SIGKILL);
                while (::waitpid (child, &status, __WALL) < 0 && errno == EINTR)
                    ;
                return false;
            }
            pollfd readable{descriptor, POLLIN, 0};
            ::poll (&readable, open ? 1 : 0, pollIntervalMs);
        }
    }

    // Starts the naming process on the frames and collects its lines; false when it failed.
    bool runNamingProcess (void* const* frames, int count) noexcept
    {
        int pipeEnds[2] = {-1, -1};
        if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return false;

        launch.descriptor = pipeEnds[1];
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
        const auto child = ::clone (execNamingProcess, launchStack.data() + launchStack.size(),
                                    CLONE_VM | CLONE_VFORK, nullptr);
        ::close (pipeEnds[1]);
        ::fcntl (pipeEnds[0], F_SETFL, O_NONBLOCK);
        const auto named = child > 0 && collectNames (child, pipeEnds[0]);
        ::close (pipeEnds[0]);
        return named;
    }

    // The frame's index at the start of a line of the naming process, -1 when it has none.
    int indexOfLine (const char* line, const char* end) noexcept
    {
        int index = 0;
        const char* next = line;
        for (; next < end && *next >= '0' && *next <= '9' && index < maxFrames; ++next)
            index = index * 10 + (*next - '0');
        return next > line && next < end && *next == ':' ? index : -1;
    }

    const char* endOfLine (const char* line, const char* end) noexcept
    {
        while (line < end && *line++ != '\n')
            ;
        return line;
    }

    void appendExportedFrame (Report& report, int index, void* address) noexcept
    {
        ExportedSymbol symbol;
        if (!findExportedSymbol (reinterpret_cast<std::uintptr_t> (address), symbol))
            return;
        report << index << ": ";
        if (symbol.module[0] != '\0')
            report << symbol.module.data() << ": ";
        (report << symbol.name.data() << " + 0x").hex (symbol.offset) << "\r\n";
    }

    // ---- In the fresh process: an ordinary program ----

    constexpr const char* deletedSuffix = " (deleted)";

    bool endsWith (const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
    }

    std::string withoutDeletedSuffix (std::string path)
    {
        if (endsWith (path, deletedSuffix))
            path.resize (path.size() - std::strlen (deletedSuffix));
        return path;
    }

    std::string moduleNameOf (Dwfl_Module* module)
    {
        const char* path =
            ::dwfl_module_info (module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        std::string name = path == nullptr ? "" : path;
        name = name.substr (name.find_last_of ('/') + 1);
        // Named "[vdso: pid]" by the reader of the process's maps; the colon would split the line.
        if (name.rfind ("[vdso", 0) == 0)
            return "[vdso]";
        return withoutDeletedSuffix (name);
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

    // The crashed process, whose frames are named.
    pid_t crashed = 0;

    std::string procPath (const std::string& entry)
    {
        return "/proc/" + std::to_string (crashed) + "/" + entry;
    }

    std::string linkTarget (const std::string& link)
    {
        std::array<char, 4096> target{};
        const auto length = ::readlink (link.c_str(), target.data(), target.size() - 1);
        return length > 0 ? std::string (target.data(), std::size_t (length)) : std::string();
    }

    // The crashed process's line of its maps for the mapping that starts at the address, "" when none.
    std::string mappingAt (Dwarf_Addr start)
    {
        std::ifstream maps (procPath ("maps"));
        const auto prefix = hex (start) + "-";
        for (std::string line; std::getline (maps, line);)
            if (line.rfind (prefix, 0) == 0)
                return line;
        return {};
    }

    // Opens a module's file as the crashed process loaded it. A package upgrade renames a new file over the
    // old one, and the maps then name the path with " (deleted)": the path holds another build, or nothing.
    // The program's own file is read as the crashed process holds it; a library's through the process's link
    // to its mapping, which the system may keep to the privileged (it is left unnamed then). Any other file
    // is read by its path.
    int findModuleFile (Dwfl_Module* module, void** userData, const char* moduleName, Dwarf_Addr start,
                        char** fileName, Elf** elf)
    {
        std::string link;
        const auto line = mappingAt (start);
        if (withoutDeletedSuffix (moduleName) == withoutDeletedSuffix (linkTarget (procPath ("exe"))))
            link = procPath ("exe");
        else if (endsWith (line, deletedSuffix))
            link = procPath ("map_files/" + line.substr (0, line.find (' ')));
        else
            return ::dwfl_linux_proc_find_elf (module, userData, moduleName, start, fileName, elf);

        const auto descriptor = ::open (link.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
            *fileName = ::strdup (link.c_str());
        return descriptor;
    }

    // The frames' addresses arrive as arguments, in capture order; the process to read is the parent. Each
    // named frame's line is written, at most maxFrameLineLength long.
    int writeNamesOfArguments (int argc, char** argv)
    {
        // Never a network look-up of debug files from a crash.
        ::unsetenv ("DEBUGINFOD_URLS");
        crashed = ::getppid();

        char* debugInfoPath = nullptr;
        const Dwfl_Callbacks callbacks{findModuleFile, dwfl_standard_find_debuginfo, nullptr, &debugInfoPath};
        const std::unique_ptr<Dwfl, decltype (&::dwfl_end)> modules (::dwfl_begin (&callbacks), &::dwfl_end);
        if (modules == nullptr)
            return 1;
        ::dwfl_report_begin (modules.get());
        if (::dwfl_linux_proc_report (modules.get(), crashed) != 0 ||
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

            auto line = std::to_string (index) + ": ";
            if (const auto moduleName = moduleNameOf (module); !moduleName.empty())
                line += moduleName + ": ";
            const auto end = " + 0x" + hex (offset) + "\r\n";
            const auto room = line.size() + end.size() < maxFrameLineLength
                                  ? maxFrameLineLength - line.size() - end.size()
                                  : std::size_t (0);
            line += demangled (name).substr (0, room);
            report += line + end;
        }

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

void appendNamedFrames (Report& report, void* const* frames, int count) noexcept
{
    count = std::clamp (count, 0, maxFrames);
    // Another report is being named (a second crashing thread waits for the first; this guards a backtrace
    // asked for meanwhile): the in-process names alone.
    const auto launched = !launchInUse.test_and_set();
    const auto named = launched && runNamingProcess (frames, count);
    const char* next = names.text.data();
    const char* const end = next + (named ? names.length : 0);

    for (int index = 0; index < count; ++index)
    {
        while (next < end && indexOfLine (next, end) < index)
            next = endOfLine (next, end);
        if (next < end && indexOfLine (next, end) == index)
        {
            const auto* after = endOfLine (next, end);
            report.append (next, static_cast<std::size_t> (after - next));
            next = after;
        }
        else
        {
            appendExportedFrame (report, index, frames[index]);
        }
    }

    if (launched)
        launchInUse.clear();
}
} // namespace crash
