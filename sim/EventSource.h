#pragma once

#include "platform/ble/Executor.h"
#include "platform/ble/Subscription.h"

#include <functional>
#include <map>
#include <memory>

namespace sim
{
// The handlers of one simulated platform event. Firing posts one task per handler to the executor;
// a handler revoked before its task runs is not called.
template <typename... Args>
class EventSource
{
public:
    using Handler = std::function<void (Args...)>;

    ble::Subscription add (Handler handler)
    {
        const auto token = ++handlers->nextToken;
        handlers->entries.emplace (token, std::move (handler));
        return ble::Subscription (
            [weak = std::weak_ptr<Handlers> (handlers), token]
            {
                if (auto strong = weak.lock())
                    strong->entries.erase (token);
            });
    }

    void fire (ble::Executor& executor, Args... args) const
    {
        for (const auto& entry : handlers->entries)
            executor.post (
                [weak = std::weak_ptr<Handlers> (handlers), token = entry.first, args...]
                {
                    auto strong = weak.lock();
                    if (strong == nullptr)
                        return;

                    auto found = strong->entries.find (token);
                    if (found == strong->entries.end())
                        return;

                    // A copy: the handler may revoke itself while it runs.
                    auto handler = found->second;
                    handler (args...);
                });
    }

private:
    struct Handlers
    {
        std::map<int, Handler> entries;
        int nextToken = 0;
    };

    std::shared_ptr<Handlers> handlers = std::make_shared<Handlers>();
};
} // namespace sim
