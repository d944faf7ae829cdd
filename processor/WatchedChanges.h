#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

// The changes of the model the controllers must hear of: what changed since the last push of the
// current preset, and, of that, what the controllers care about and still wait for. Message thread.
class WatchedChanges
{
public:
    WatchedChanges();

    void record (const juce::Identifier& identifier);
    // The watched identifiers among those changed since the last push wait for the next push of the
    // current preset to the controllers; the others never cause one.
    void collect();
    bool hasPending() const noexcept { return !pending.empty(); }
    // After a push the controllers took.
    void clear();

    const std::vector<juce::Identifier>& getPending() const noexcept { return pending; }

private:
    const std::set<juce::Identifier> watched;
    std::set<juce::Identifier> changed;
    std::vector<juce::Identifier> pending;

    JUCE_DECLARE_NON_COPYABLE (WatchedChanges)
};
