#pragma once

#include "platform/ble/Executor.h"

namespace sim
{
// Hands a completion its answer on the executor, as the system answers later, never within the call.
template <typename Value>
void post (ble::Executor& executor, ble::Completion<Value> completion, ble::AsyncStatus status, Value value)
{
    executor.post ([completion = std::move (completion), status, value = std::move (value)]
                   { completion (status, value); });
}
} // namespace sim
