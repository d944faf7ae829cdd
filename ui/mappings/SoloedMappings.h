#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Whether a child of one parent (a preset or a controller's YUVOFRONT node) is soloed, kept by the grid
// that shows the parent for as long as it lives. Each editor asks for its dimming when it is made and
// when its mapping is muted; a walk over all its siblings at each question made a grid of thousands of
// mappings take minutes to build. Message thread.
class SoloedMappings
{
public:
    explicit SoloedMappings (juce::ValueTree parent);
    ~SoloedMappings();

    // A solo or the parent's children changed: the next question walks the children again.
    void changed() noexcept { known.reset(); }

    // Whether a child of the mapping's parent other than the mapping is soloed: what the grid of that
    // parent knows, or a walk over the siblings when no grid shows them.
    static bool siblingIsSoloed (const juce::ValueTree& mapping);

private:
    int countSoloed();

    const juce::ValueTree parent;
    std::optional<int> known;

    JUCE_DECLARE_NON_COPYABLE (SoloedMappings)
};
