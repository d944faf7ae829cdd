#include "core/TreeHelpers.h"

std::vector<juce::ValueTree> getChildrenOfType (const juce::ValueTree& parent, const juce::Identifier& type)
{
    std::vector<juce::ValueTree> children;

    for (const auto& child : parent)
        if (child.hasType (type))
            children.push_back (child);

    return children;
}

juce::ValueTree getParentOfType (const juce::ValueTree& node, const juce::Identifier& type)
{
    for (auto parent = node.getParent(); parent.isValid(); parent = parent.getParent())
        if (parent.hasType (type))
            return parent;

    return {};
}
