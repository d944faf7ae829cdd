#include "platform/ble/bluez/SchedulerSlice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ble::bluez
{
namespace
{
    // The kernel's scheduling attributes (sched_setattr(2)); the C library declares none.
    struct Attributes
    {
        std::uint32_t size = sizeof (Attributes);
        std::uint32_t policy = 0;
        std::uint64_t flags = 0;
        std::int32_t nice = 0;
        std::uint32_t priority = 0;
        // For the normal policies, the slice.
        std::uint64_t runtime = 0;
        std::uint64_t deadline = 0;
        std::uint64_t period = 0;
        std::uint32_t utilisationMin = 0;
        std::uint32_t utilisationMax = 0;
    };

    bool readAttributes (Attributes& attributes)
    {
        return syscall (SYS_sched_getattr, 0, &attributes, sizeof (attributes), 0) == 0;
    }
} // namespace

void askForShortSlices()
{
    // Set again with the nice value read, which needs no privilege.
    Attributes attributes;
    if (!readAttributes (attributes) || attributes.policy != SCHED_OTHER)
        return;

    attributes.size = sizeof (attributes);
    attributes.runtime = shortSliceNs;
    syscall (SYS_sched_setattr, 0, &attributes, 0);
}

std::uint64_t currentSliceNs()
{
    Attributes attributes;
    return readAttributes (attributes) ? attributes.runtime : 0;
}
} // namespace ble::bluez
