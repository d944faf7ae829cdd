#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Waiting on the message loop for what a test needs, never for a fixed time: the bound is generous
// and only ends a wait that would otherwise hang.
namespace messageLoop
{
inline constexpr int generousBoundMs = 30000;

// Runs the message loop until the condition holds; false when it still does not at the bound.
inline bool runUntil (const std::function<bool()>& condition, int boundMs = generousBoundMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Runs the message loop until every message posted before this call has been delivered: messages
// arrive in the order they were posted, so a marker posted now arrives after all of them. With more
// rounds, also what those messages posted in turn, that many hops deep.
inline bool deliverPosted (int rounds = 1, int boundMs = generousBoundMs)
{
    for (auto round = 0; round < rounds; ++round)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        if (!runUntil ([delivered] { return *delivered; }, boundMs))
            return false;
    }
    return true;
}
} // namespace messageLoop
