#pragma once

#include "link/PresetBankLoader.h"

#include <juce_data_structures/juce_data_structures.h>

// What an edit of a controller's model means for its standalone bank: the connection hands each
// change of its model to these, while it has a loader, and they queue the requests it calls for.
namespace BankEdits
{
// A changed property of a preset or of one of its mappings re-uploads the preset, unless only the
// desktop host or the display reads it.
void propertyChanged (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& tree,
                      const juce::Identifier& property);

// An added preset is uploaded and an added mapping re-uploads its preset (not while the download
// inserts presets); a bank handed over is uploaded whole.
void childAdded (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& parent,
                 const juce::ValueTree& child);

void childRemoved (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& parent,
                   const juce::ValueTree& child, int index);

void childOrderChanged (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& parent,
                        int oldIndex, int newIndex);
} // namespace BankEdits
