#pragma once

#include "ui/views/PresetTreeItems.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Moves tree nodes to a new parent at an index, keeping the tree view's openness. Skips a node
// without parent and one that is or contains the new parent.
void moveItems (juce::TreeView& treeView, const juce::OwnedArray<juce::ValueTree>& items,
                juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager);

// The presets of one bank in the sidebar: a click makes a preset current, a drag reorders them.
class PresetTreeView : public juce::Component,
                       public juce::DragAndDropContainer,
                       public juce::SettableTooltipClient,
                       private juce::ValueTree::Listener,
                       private juce::AsyncUpdater
{
public:
    PresetTreeView (juce::ValueTree bank, juce::UndoManager& undoManager);
    ~PresetTreeView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    // Return or F2, while the list has the focus, renames the current preset; Home, End, Page Up and
    // Page Down make the first, the last or a preset a page away the current one.
    bool keyPressed (const juce::KeyPress&) override;

    // The tree never reacts to keys: they go on to the parents.
    struct TreeViewNoKeyPress : juce::TreeView
    {
        TreeViewNoKeyPress()
            : juce::TreeView (juce::String())
        {
        }
        bool keyPressed (const juce::KeyPress&) override { return false; }
    };

    juce::TreeView& getTreeView() noexcept { return treeView; }

    // The bank shown.
    const juce::ValueTree& getBank() const noexcept { return bank; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void handleAsyncUpdate() override;
    void repaintPresetRows();
    bool selectPresetForKey (const juce::KeyPress& key);
    void scrollToCurrentPreset();

    juce::ValueTree bank;
    PresetBank rootItem;
    TreeViewNoKeyPress treeView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeView)
};
