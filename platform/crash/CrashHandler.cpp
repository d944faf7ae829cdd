#include "platform/crash/CrashHandler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace crash
{
namespace
{
    constexpr std::array fatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    constexpr int maxFrames = 128;

    std::atomic<Sink> currentSink{nullptr};

    // The thread writing a report, so that a crash inside the report ends the process instead of
    // starting another report, and a second crashing thread waits for the first to finish.
    std::atomic<long> reportingThread{0};

    long currentThreadId()
    {
        return static_cast<long> (::syscall (SYS_gettid));
    }

    juce::String demangle (const char* name)
    {
        int status = 0;
        std::unique_ptr<char, decltype (&std::free)> demangled (
            abi::__cxa_demangle (name, nullptr, nullptr, &status), &std::free);
        return juce::String::fromUTF8 (status == 0 && demangled != nullptr ? demangled.get() : name);
    }

    juce::String describeFrame (int index, void* address)
    {
        Dl_info info{};
        if (::dladdr (address, &info) == 0 || info.dli_sname == nullptr || info.dli_saddr == nullptr)
            return {};

        juce::String line;
        line << index << ": ";
        if (info.dli_fname != nullptr && *info.dli_fname != '\0')
            line << juce::File::createFileWithoutCheckingPath (info.dli_fname).getFileName() << ": ";

        const auto offset =
            reinterpret_cast<std::uintptr_t> (address) - reinterpret_cast<std::uintptr_t> (info.dli_saddr);
        line << demangle (info.dli_sname) << " + 0x"
             << juce::String::toHexString (static_cast<juce::int64> (offset)) << "\r\n";
        return line;
    }

    // Restores the default action and delivers the signal again, which ends the process without
    // running exit handlers or destructors that may touch the damaged state.
    [[noreturn]] void endProcess (int signal)
    {
        ::signal (signal, SIG_DFL);
        sigset_t unblocked;
        sigemptyset (&unblocked);
        sigaddset (&unblocked, signal);
        ::pthread_sigmask (SIG_UNBLOCK, &unblocked, nullptr);
        ::raise (signal);
        ::_exit (128 + signal);
    }

    void handleFatalSignal (int signal)
    {
        const auto self = currentThreadId();
        long expected = 0;
        if (!reportingThread.compare_exchange_strong (expected, self))
        {
            if (expected == self)
                endProcess (signal);

            for (;;)
                ::pause();
        }

        if (auto* sink = currentSink.load())
            sink ("Application crash!\n" + takeBacktrace());

        endProcess (signal);
    }

    // A stack overflow leaves no room to run the handler on the crashing stack. The stack is mapped
    // rather than allocated: it lives until the process ends, whoever unmaps it last.
    void useAlternateSignalStack()
    {
        static bool installed = false;
        if (installed)
            return;

        const auto size = std::max<std::size_t> (static_cast<std::size_t> (SIGSTKSZ), 1 << 16);
        auto* memory =
            ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;

        stack_t description{};
        description.ss_sp = memory;
        description.ss_size = size;
        installed = ::sigaltstack (&description, nullptr) == 0;
    }
} // namespace

void installHandler (Sink sink)
{
    currentSink = sink;

    // The first backtrace loads the unwinder, which allocates; do that now rather than mid-crash.
    std::array<void*, 1> warmUp{};
    ::backtrace (warmUp.data(), static_cast<int> (warmUp.size()));

    useAlternateSignalStack();

    struct sigaction action
    {
    };
    action.sa_handler = handleFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset (&action.sa_mask);
    for (auto signal : fatalSignals)
        ::sigaction (signal, &action, nullptr);
}

__attribute__ ((noinline)) juce::String takeBacktrace()
{
    std::array<void*, maxFrames> frames{};
    const auto count = ::backtrace (frames.data(), maxFrames);

    juce::String report;
    for (int index = 0; index < count; ++index)
        report << describeFrame (index, frames[static_cast<std::size_t> (index)]);
    return report;
}
} // namespace crash
