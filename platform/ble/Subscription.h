#pragma once

#include <functional>
#include <utility>

namespace ble
{
// An event subscription that revokes itself when destroyed or reset.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription (std::function<void()> revokeFunction)
        : revoke (std::move (revokeFunction))
    {
    }
    Subscription (Subscription&& other) noexcept
        : revoke (std::exchange (other.revoke, {}))
    {
    }

    Subscription& operator= (Subscription&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            revoke = std::exchange (other.revoke, {});
        }
        return *this;
    }

    Subscription (const Subscription&) = delete;
    Subscription& operator= (const Subscription&) = delete;

    ~Subscription() { reset(); }

    void reset()
    {
        if (auto function = std::exchange (revoke, {}))
            function();
    }

    bool isActive() const { return static_cast<bool> (revoke); }

private:
    std::function<void()> revoke;
};
} // namespace ble
