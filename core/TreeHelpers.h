#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The children of the given type, in child order.
std::vector<juce::ValueTree> getChildrenOfType (const juce::ValueTree& parent, const juce::Identifier& type);

// The nearest ancestor of the given type, parent first; an invalid tree when there is none.
juce::ValueTree getParentOfType (const juce::ValueTree& node, const juce::Identifier& type);

// How deep a tree read from outside (a saved state, an XML file) may nest: trees of ours nest a few
// levels, and the framework's readers recurse once per level, so a deeper one would overflow the stack.
constexpr int maximumTreeDepth = 64;

// A new random id for presets and users: a version-4 UUID as 32 lower-case hexadecimal digits.
juce::String createRandomId();

// The name a preset shows and sends to a controller: custom_preset_name when present (even empty),
// else the plug-in's name, else "New Preset".
juce::String getPresetName (const juce::ValueTree& preset);

// Whether some ancestor of the node (not the node itself) has the given type.
bool hasAncestorOfType (const juce::ValueTree& node, const juce::Identifier& type);

// Whether another child of the mapping's parent has "solo" set; false for a node without parent.
bool siblingIsSoloed (const juce::ValueTree& mapping);

// A command on a tree: a child of that type appended and removed again at once, without undo, so
// listeners hear the addition. An invalid target does nothing.
void postCommandChild (juce::ValueTree target, const juce::Identifier& type);
