#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The children of the given type, in child order.
std::vector<juce::ValueTree> getChildrenOfType (const juce::ValueTree& parent, const juce::Identifier& type);

// The nearest ancestor of the given type, parent first; an invalid tree when there is none.
juce::ValueTree getParentOfType (const juce::ValueTree& node, const juce::Identifier& type);
