#pragma once

#include <atomic>
#include <cstdint>

namespace ble
{
// The time source for time-outs, intervals and "last seen" stamps.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds on a monotonic 32-bit counter.
    virtual std::uint32_t getMillisecondCounter() const = 0;

    // Waits on the calling thread.
    virtual void sleep (int milliseconds) = 0;
};

class SystemClock final : public Clock
{
public:
    std::uint32_t getMillisecondCounter() const override;
    void sleep (int milliseconds) override;
};

// A clock that moves only when told to; sleeping moves it at once.
class ManualClock final : public Clock
{
public:
    explicit ManualClock (std::uint32_t start = 1000)
        : now (start)
    {
    }

    std::uint32_t getMillisecondCounter() const override { return now.load(); }
    void sleep (int milliseconds) override { advance (milliseconds); }
    void advance (int milliseconds) { now += static_cast<std::uint32_t> (milliseconds); }

private:
    std::atomic<std::uint32_t> now;
};
} // namespace ble
