#include "ui/mappings/SoloedMappings.h"

#include "core/ModelViews.h"
#include "core/TreeHelpers.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

namespace
{
// The grids alive, one or two at a time (the main view's, a controller's).
std::vector<SoloedMappings*>& kept()
{
    static std::vector<SoloedMappings*> all;
    return all;
}
} // namespace

SoloedMappings::SoloedMappings (juce::ValueTree parentToFollow)
    : parent (std::move (parentToFollow))
{
    JUCE_ASSERT_MESSAGE_THREAD
    kept().push_back (this);
}

SoloedMappings::~SoloedMappings()
{
    auto& all = kept();
    all.erase (std::remove (all.begin(), all.end(), this), all.end());
}

int SoloedMappings::countSoloed()
{
    if (!known.has_value())
        known =
            (int) std::count_if (parent.begin(), parent.end(),
                                 [] (const juce::ValueTree& child) { return model::Mapping (child).solo(); });
    return *known;
}

bool SoloedMappings::siblingIsSoloed (const juce::ValueTree& mapping)
{
    const auto parent = mapping.getParent();
    const auto& all = kept();
    const auto grid = std::find_if (all.begin(), all.end(),
                                    [&] (const SoloedMappings* each) { return each->parent == parent; });
    if (grid == all.end() || !parent.isValid())
        return ::siblingIsSoloed (mapping);

    return (*grid)->countSoloed() > (model::Mapping (mapping).solo() ? 1 : 0);
}
