#include "platform/ble/Clock.h"

#include <juce_core/juce_core.h>

namespace ble
{
std::uint32_t SystemClock::getMillisecondCounter() const
{
    return juce::Time::getMillisecondCounter();
}

void SystemClock::sleep (int milliseconds)
{
    juce::Thread::sleep (milliseconds);
}
} // namespace ble
