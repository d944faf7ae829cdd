#include "platform/crash/CrashHandler.h"

#include "platform/crash/LoadedCode.h"
#include "platform/crash/SignalNames.h"
#include "platform/crash/SymbolReport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace crash
{
namespace
{
    constexpr std::array fatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

    // Opened ahead, so that the report needs neither the allocator nor the log's lock.
    std::atomic<int> reportDescriptor{-1};

    // The thread writing a report, so that a crash inside the report ends the process instead of
    // starting another report, and a second crashing thread waits for the first to finish.
    std::atomic<long> reportingThread{0};

    long currentThreadId()
    {
        return static_cast<long> (::syscall (SYS_gettid));
    }

    // The report under way, in static storage: the crashed thread may be on a small stack.
    Report pendingReport;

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

    // A call through a null or dangling pointer faults at an address outside any loaded code. The
    // unwinder finds no frame there (and reads the code at that address to look for one, faulting
    // again), so the report would stop after its own frame. The call left its return address on top of
    // the stack: while the report is written, the interrupted state is set to that return, so that the
    // report goes on from the caller; a core dump still shows the fault as it was. The return address
    // is read without a fault: the stack pointer may be as broken as the call. A word there that points
    // anywhere but into code (a jump rather than a call, data pushed by generated code) is no return.
    class ResumedAtCaller
    {
    public:
        explicit ResumedAtCaller (void* context) noexcept
        {
#if defined(__x86_64__)
            if (context == nullptr)
                return;
            auto& registers = static_cast<ucontext_t*> (context)->uc_mcontext.gregs;
            if (isLoadedCode (static_cast<std::uintptr_t> (registers[REG_RIP])))
                return;

            std::uintptr_t returnAddress = 0;
            const iovec local{&returnAddress, sizeof (returnAddress)};
            const iovec remote{reinterpret_cast<void*> (registers[REG_RSP]), sizeof (returnAddress)};
            if (::process_vm_readv (::getpid(), &local, 1, &remote, 1, 0) !=
                    (ssize_t) sizeof (returnAddress) ||
                !isLoadedCode (returnAddress))
                return;

            saved = &registers;
            faultAddress = registers[REG_RIP];
            registers[REG_RIP] = static_cast<greg_t> (returnAddress);
            registers[REG_RSP] += static_cast<greg_t> (sizeof (returnAddress));
#else
            (void) context;
#endif
        }

        ~ResumedAtCaller()
        {
#if defined(__x86_64__)
            if (saved == nullptr)
                return;
            (*saved)[REG_RIP] = faultAddress;
            (*saved)[REG_RSP] -= static_cast<greg_t> (sizeof (std::uintptr_t));
#endif
        }

        ResumedAtCaller (const ResumedAtCaller&) = delete;
        ResumedAtCaller& operator= (const ResumedAtCaller&) = delete;

    private:
#if defined(__x86_64__)
        gregset_t* saved = nullptr;
        greg_t faultAddress = 0;
#endif
    };

    // "Signal SIGSEGV, code SEGV_MAPERR, address 0x0": what the system says of the fault. A signal
    // that a process sent (abort, kill) has no faulting address but a sender.
    void appendSignalLine (Report& report, int signal, const siginfo_t* info) noexcept
    {
        report << "Signal ";
        if (const auto* name = signalName (signal))
            report << name;
        else
            report << signal;
        if (info != nullptr)
        {
            report << ", code ";
            if (const auto* code = signalCodeName (signal, info->si_code))
                report << code;
            else
                report << info->si_code;
            if (info->si_code <= 0)
                report << ", sent by process " << static_cast<int> (info->si_pid);
            else
                (report << ", address 0x").hex (reinterpret_cast<std::uintptr_t> (info->si_addr));
        }
        report << "\n";
    }

    void handleFatalSignal (int signal, siginfo_t* info, void* context)
    {
        const auto self = currentThreadId();
        long expected = 0;
        if (!reportingThread.compare_exchange_strong (expected, self))
        {
            // A crash inside the report: what it holds so far is written, once.
            if (expected == self)
            {
                if (const auto descriptor = reportDescriptor.exchange (-1); descriptor >= 0)
                    pendingReport.writeTo (descriptor);
                endProcess (signal);
            }

            for (;;)
                ::pause();
        }

        if (const auto descriptor = reportDescriptor.load(); descriptor >= 0)
        {
            pendingReport.clear();
            pendingReport << "Application crash!\n";
            appendSignalLine (pendingReport, signal, info);
            const ResumedAtCaller resumed (context);
            writeBacktrace (descriptor);
        }

        endProcess (signal);
    }

    // A stack overflow leaves no room to run the handler on the crashing stack, so every thread gets a
    // stack of its own for it, unless it has one already (a sanitizer gives its threads one). The
    // stack is mapped rather than allocated, and unmapped when its thread ends.
    class AlternateSignalStack
    {
    public:
        void install() noexcept
        {
            stack_t current{};
            if (memory != nullptr || ::sigaltstack (nullptr, &current) != 0 ||
                (current.ss_flags & SS_DISABLE) == 0)
                return;

            const auto bytes = std::max<std::size_t> (static_cast<std::size_t> (SIGSTKSZ), 1 << 16);
            auto* mapped = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            if (mapped == MAP_FAILED)
                return;

            stack_t description{};
            description.ss_sp = mapped;
            description.ss_size = bytes;
            if (::sigaltstack (&description, nullptr) != 0)
            {
                ::munmap (mapped, bytes);
                return;
            }
            memory = mapped;
            size = bytes;
        }

        ~AlternateSignalStack()
        {
            if (memory == nullptr)
                return;
            stack_t disabled{};
            disabled.ss_flags = SS_DISABLE;
            ::sigaltstack (&disabled, nullptr);
            ::munmap (memory, size);
        }

    private:
        void* memory = nullptr;
        std::size_t size = 0;
    };

    thread_local AlternateSignalStack threadSignalStack;

    struct ThreadStart
    {
        void* (*routine) (void*);
        void* argument;
    };

    // Not noexcept: a cancelled thread unwinds through here.
    void* startWithAlternateSignalStack (void* start)
    {
        const auto routine = static_cast<ThreadStart*> (start)->routine;
        const auto argument = static_cast<ThreadStart*> (start)->argument;
        delete static_cast<ThreadStart*> (start);
        threadSignalStack.install();
        return routine (argument);
    }
} // namespace

void installHandler (const std::string& reportPath)
{
    const auto descriptor = ::open (reportPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (const auto previous = reportDescriptor.exchange (descriptor); previous >= 0)
        ::close (previous);

    // The first backtrace loads the unwinder, which allocates; do that now rather than mid-crash.
    std::array<void*, 1> warmUp{};
    ::backtrace (warmUp.data(), static_cast<int> (warmUp.size()));

    threadSignalStack.install();

    struct sigaction action
    {
    };
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    for (auto signal : fatalSignals)
        ::sigaction (signal, &action, nullptr);
}

__attribute__ ((noinline)) void writeBacktrace (int descriptor) noexcept
{
    std::array<void*, maxFrames> frames{};
    const auto count = ::backtrace (frames.data(), maxFrames);
    appendNamedFrames (pendingReport, frames.data(), count);
    pendingReport.writeTo (descriptor);
    pendingReport.clear();
}
} // namespace crash

// Every thread started in the process (the audio device's, the MIDI input's, the Bluetooth bus's, the
// framework's timer thread and the program's own) starts on a stack for the crash report: a stack
// overflow on any of them is reported, not only on the thread that installed the handler.
extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                               void* argument)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto create = reinterpret_cast<Create> (::dlsym (RTLD_NEXT, "pthread_create"));

    auto* start = new (std::nothrow) crash::ThreadStart{routine, argument};
    if (start == nullptr)
        return create (thread, attributes, routine, argument);

    const auto result = create (thread, attributes, crash::startWithAlternateSignalStack, start);
    if (result != 0)
        delete start;
    return result;
}
