#pragma once

#include "platform/ble/Executor.h"
#include "platform/ble/Subscription.h"

#include <functional>
#include <memory>

namespace ble::bluez
{
// One handler of a platform object's event. A call is posted to the executor, so the handler never
// runs inside the backend's own bookkeeping and may destroy the object that calls it; one that is
// already on the executor with nothing left to do after it may call at once instead.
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

    // At once, on the executor's thread: the caller touches nothing of its own after this.
    void fireNow (Args... args) const
    {
        // A copy: the handler may revoke itself, or destroy this event, while it runs.
        if (auto handlerToCall = *handler)
            handlerToCall (args...);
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
    std::shared_ptr<std::function<void (Args...)>> handler =
        std::make_shared<std::function<void (Args...)>>();
};
} // namespace ble::bluez
