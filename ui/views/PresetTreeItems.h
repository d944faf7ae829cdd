#pragma once

#include "ui/widgets/RenamingLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A row of the preset tree bound to one node: it listens to the node and rebuilds its rows when the
// node's children change. Every write goes through the undo manager it was given.
class ValueTreeItem : public juce::TreeViewItem, protected juce::ValueTree::Listener
{
public:
    ValueTreeItem (juce::ValueTree node, juce::UndoManager* undoManager);
    ~ValueTreeItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return 25; }
    void paintItem (juce::Graphics&, int width, int height) override;
    juce::var getDragSourceDescription() override;

    virtual juce::String getDisplayName() const;
    virtual void paint (juce::Graphics&, int, int) {}

    const juce::ValueTree& getNode() const noexcept { return node; }

protected:
    void refreshSubItems();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;

    juce::ValueTree node;
    juce::UndoManager* undoManager;

private:
    void childrenChanged (const juce::ValueTree& parent);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeItem)
};

// The item of a PRESET_BANK node, the tree's hidden root: presets are dropped onto it to reorder them.
class PresetBank : public ValueTreeItem, public juce::ChangeBroadcaster
{
public:
    using ValueTreeItem::ValueTreeItem;

    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
    void paint (juce::Graphics&, int width, int height) override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
};

// The item of a PRESET node; its row is drawn by its content component.
class Preset : public ValueTreeItem
{
public:
    Preset (juce::ValueTree node, juce::UndoManager* undoManager);

    class ContentComponent;

    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;

    // Opens the editor of the row's name, as a double click on it does; false when the row is not on
    // screen.
    bool rename();

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    juce::WeakReference<ContentComponent> rowComponent;
};

// The item of a MAPPING node: an icon and the mapping's target, never selected.
class Mapping : public ValueTreeItem
{
public:
    using ValueTreeItem::ValueTreeItem;

    bool mightContainSubItems() override { return false; }
    bool canBeSelected() const override { return false; }
    void itemClicked (const juce::MouseEvent&) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }
    void paint (juce::Graphics&, int width, int height) override;
};

// The row of one preset: pennant, position, name label (renames), cross (deletes) and a right-click
// menu that duplicates the preset.
class Preset::ContentComponent : public juce::Component,
                                 public juce::SettableTooltipClient,
                                 private juce::ValueTree::Listener
{
public:
    ContentComponent (juce::ValueTree preset, juce::UndoManager& undoManager);
    ~ContentComponent() override;

    juce::Font getFont();
    juce::String getIndexText() const;
    void itemClicked (const juce::MouseEvent&);
    void itemDoubleClicked (const juce::MouseEvent&);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::DrawableButton& getDeleteButton() noexcept { return deleteButton; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void showName();
    bool isHovered() const;

    juce::ValueTree preset;
    juce::UndoManager& undoManager;
    RenamingLabel nameLabel;
    juce::DrawableButton deleteButton{juce::String(), juce::DrawableButton::ImageFitted};

    JUCE_DECLARE_WEAK_REFERENCEABLE (ContentComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};

// Painting shared with the bank picker's rows.
void paintBankRow (juce::Graphics&, const juce::String& name, int width, int height);
void paintMappingRow (juce::Graphics&, const juce::ValueTree& mapping, int width, int height);
