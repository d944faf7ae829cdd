#pragma once

#include "ui/mappings/SoloedMappings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// The grid of one preset's mappings: an editor per MAPPING child in child order, then the
// add-function cell while the preset has room. It follows the tree: editors come, go and change
// with their mappings, and each controller output feeds one mapping of the preset.
class MappingList : public juce::Component, public juce::ValueTree::Listener
{
public:
    // The preset is a PRESET or a controller's YUVOFRONT node; no parameter names means no hosted
    // plug-in.
    MappingList (juce::ValueTree preset, juce::UndoManager& undoManager,
                 std::optional<juce::StringArray> parameterNames);
    ~MappingList() override;

    // Sizes the list for the viewport's visible area (at least two rows) and lays the cells out.
    void updateSize (juce::Rectangle<int> area);
    void rebuild();
    std::unique_ptr<juce::Component> createEditorForMapping (const juce::ValueTree& mapping);

    // The cells in grid order: the editors of the mappings in sight (and, for a long preset, stand-ins for
    // those out of sight), then the add-function cell.
    const juce::OwnedArray<juce::Component>& getViews() const noexcept { return views; }

    void resized() override;
    void moved() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeRedirected (juce::ValueTree&) override {}

    // The viewport's visible area, written by the owner before it calls updateSize.
    juce::Rectangle<int> visibleArea;

private:
    // Makes the editors of the cells in sight that are not made yet.
    void buildCellsInSight();
    bool lastIsAddCell() const;
    void appendAddCell();
    void removeLastAddCell();
    int cellIndexOf (const juce::ValueTree& mapping) const;
    // Where the mapping's editor goes among the cells: after the editors of the mappings before it.
    int cellPositionFor (const juce::ValueTree& mapping) const;
    void changeKind (juce::ValueTree mapping);
    void swapEditor (const juce::ValueTree& mapping);
    // Every editor fades or brightens for the solos as they are now; once for any number of solo changes
    // made in one turn (a click takes the solo from every other mapping).
    void refreshDimmingLater();
    void soloChildCameOrWent (const juce::ValueTree& child);

    juce::ValueTree preset;
    juce::UndoManager& undoManager;
    std::optional<juce::StringArray> parameterNames;
    // Made before the editors, which ask it for their dimming.
    SoloedMappings soloed;
    juce::OwnedArray<juce::Component> views;
    bool dimmingRefreshPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingList)
};
