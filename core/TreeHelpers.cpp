#include "core/TreeHelpers.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"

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

juce::String createRandomId()
{
    return juce::Uuid().toString();
}

juce::String getPresetName (const juce::ValueTree& preset)
{
    if (preset.hasProperty (IDs::custom_preset_name))
        return preset[IDs::custom_preset_name].toString();

    const auto plugin = preset.getChildWithName (IDs::PLUGIN);
    if (plugin.isValid())
        return plugin[IDs::name].toString();

    return "New Preset";
}

bool hasAncestorOfType (const juce::ValueTree& node, const juce::Identifier& type)
{
    return getParentOfType (node, type).isValid();
}

bool siblingIsSoloed (const juce::ValueTree& mapping)
{
    for (const auto& sibling : mapping.getParent())
        if (sibling != mapping && model::Mapping (sibling).solo())
            return true;

    return false;
}

void postCommandChild (juce::ValueTree target, const juce::Identifier& type)
{
    if (!target.isValid())
        return;

    juce::ValueTree child (type);
    target.appendChild (child, nullptr);
    target.removeChild (child, nullptr);
}
