#pragma once

#include "platform/ble/Executor.h"
#include "platform/ble/Subscription.h"

#include <functional>
#include <memory>

namespace ble::bluez
{
// One handler of a platform object's event. Every call is posted to the executor, so the handler
// never runs inside the backend's own bookkeeping and may destroy the object that calls it.
template <typename... Args>
class Event
{
public:
    explicit Event (Executor& executorToUse)
        : executor (executorToUse)
    {
    }

    Subscription set (std::function<void (Args...)> handlerToCall)
    {
        *handler = std::move (handlerToCall);
        return Subscription (
            [weak = std::weak_ptr (handler)]
            {
                if (auto strong = weak.lock())
                    *strong = nullptr;
            });
    }

    void fire (Args... args) const
    {
        executor.post (
            [weak = std::weak_ptr (handler), args...]
            {
                // A copy: the handler may revoke itself while it runs.
                if (auto strong = weak.lock(); strong != nullptr && *strong)
                {
                    auto handlerToCall = *strong;
                    handlerToCall (args...);
                }
            });
    }

private:
    Executor& executor;
    std::shared_ptr<std::function<void (Args...)>> handler = std::make_shared<std::function<void (Args...)>>();
};
} // namespace ble::bluez
