#pragma once

#include <cstdint>

namespace ble::bluez
{
// The scheduler slice a thread that answers the bus asks for: its work per message is tens of
// microseconds.
inline constexpr std::uint64_t shortSliceNs = 100'000;

// Asks the scheduler to give the calling thread short slices. With the default one (milliseconds) a
// woken thread may wait a whole slice behind one that runs on, such as the message thread painting the
// window, while a gesture waits in its socket; with short slices its wake-up preempts such a thread.
// Its share of the processor stays the same. A policy the user chose is kept, and kernels without
// custom slices ignore the request.
void askForShortSlices();

// The calling thread's slice in nanoseconds; 0 where the kernel does not tell.
std::uint64_t currentSliceNs();
} // namespace ble::bluez
