#include "platform/crash/SignalNames.h"

#include <csignal>

namespace crash
{
namespace
{
    struct Named
    {
        int signal; // 0: any signal
        int value;
        const char* name;
    };

    constexpr Named signals[] = {
        {0, SIGSEGV, "SIGSEGV"}, {0, SIGBUS, "SIGBUS"},   {0, SIGFPE, "SIGFPE"},
        {0, SIGILL, "SIGILL"},   {0, SIGABRT, "SIGABRT"},
    };

    constexpr Named codes[] = {
        {0, SI_USER, "SI_USER"},
        {0, SI_KERNEL, "SI_KERNEL"},
        {0, SI_QUEUE, "SI_QUEUE"},
        {0, SI_TIMER, "SI_TIMER"},
        {0, SI_MESGQ, "SI_MESGQ"},
        {0, SI_ASYNCIO, "SI_ASYNCIO"},
        {0, SI_SIGIO, "SI_SIGIO"},
        {0, SI_TKILL, "SI_TKILL"},
        {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"},
        {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
        {SIGSEGV, SEGV_BNDERR, "SEGV_BNDERR"},
        {SIGSEGV, SEGV_PKUERR, "SEGV_PKUERR"},
        {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
        {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
        {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},
        {SIGBUS, BUS_MCEERR_AR, "BUS_MCEERR_AR"},
        {SIGBUS, BUS_MCEERR_AO, "BUS_MCEERR_AO"},
        {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
        {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
        {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
        {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
        {SIGFPE, FPE_FLTUND, "FPE_FLTUND"},
        {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},
        {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
        {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},
        {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
        {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},
        {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
        {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},
        {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
        {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
        {SIGILL, ILL_COPROC, "ILL_COPROC"},
        {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
    };
} // namespace

const char* signalName (int signal) noexcept
{
    for (const auto& named : signals)
        if (named.value == signal)
            return named.name;
    return nullptr;
}

const char* signalCodeName (int signal, int code) noexcept
{
    for (const auto& named : codes)
        if (named.value == code && (named.signal == 0 || named.signal == signal))
            return named.name;
    return nullptr;
}
} // namespace crash
