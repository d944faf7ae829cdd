// Loaded by the crash tests on a thread of their own: its initialiser never returns, so that the
// thread holds the dynamic loader's lock while another thread crashes. The initialiser tells the
// descriptor named in KESTROVA_LOADER_HELD_FD once it runs.

#include <cstdlib>
#include <unistd.h>

namespace
{
__attribute__ ((constructor)) void holdTheLoader()
{
    if (const char* descriptor = std::getenv ("KESTROVA_LOADER_HELD_FD"))
        if (::write (std::atoi (descriptor), "!", 1) != 1)
            return;
    for (;;)
        ::pause();
}
} // namespace
