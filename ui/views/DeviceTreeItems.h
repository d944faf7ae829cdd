#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"
#include "processor/CommandMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The hidden root of the slot tree: one row per child of DEVICES, rebuilt as they come and go.
// A controller row dragged onto it moves its slot.
class DevicesRoot : public juce::TreeViewItem, private juce::ValueTree::Listener
{
public:
    DevicesRoot (juce::ValueTree devices, juce::UndoManager& undoManager, juce::MessageListener& processor);
    ~DevicesRoot() override;

    void refreshSubItems();

    bool mightContainSubItems() override { return true; }
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    juce::ValueTree devices;
    juce::UndoManager& undoManager;
    juce::MessageListener& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesRoot)
};

// The row of one slot: a controller (YUVO) with its settings row below, or an EMPTY_SLOT. Its
// selection is the node's "selected".
class DeviceSlot : public juce::TreeViewItem, private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    using IdentifyYuvo = ::IdentifyYuvo;

    DeviceSlot (juce::ValueTree node, juce::UndoManager& undoManager, juce::MessageListener& processor);
    ~DeviceSlot() override;

    class ContentComponent;

    void refreshSubItems (juce::ValueTree tree);

    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override {}
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    const juce::ValueTree& getNode() const noexcept { return node; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void handleAsyncUpdate() override;
    void settingsChanged (bool childrenChanged);

    juce::ValueTree node;
    juce::UndoManager& undoManager;
    juce::MessageListener& processor;
    bool settingsNeedRebuild = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSlot)
};

// The row under an open controller row: the controller's settings panel.
class SettingsPanel : public juce::TreeViewItem
{
public:
    SettingsPanel (juce::ValueTree node, juce::UndoManager& undoManager, juce::MessageListener& processor);

    class ContentComponent;

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int, int) override {}
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

private:
    juce::ValueTree node;
    juce::UndoManager& undoManager;
    juce::MessageListener& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};

// A slot's row: letter icon, and for a controller its name, battery and the mode and settings
// buttons; an empty slot offers to connect a controller.
class DeviceSlot::ContentComponent : public juce::Component, private juce::ValueTree::Listener
{
public:
    ContentComponent (juce::ValueTree state, juce::UndoManager& undoManager, juce::TreeViewItem& owner);
    ~ContentComponent() override;

    class LookAndFeel : public KestrovaLookAndFeel
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override
        {
        }
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // Space or Return does what a click on the row does.
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getBatteryLabel() noexcept { return batteryLabel; }
    juce::DrawableButton& getSettingsButton() noexcept { return settingsButton; }
    juce::DrawableButton& getStandaloneButton() noexcept { return standaloneButton; }
    juce::DrawableButton& getYuvofrontButton() noexcept { return yuvofrontButton; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void setupModeButton (juce::DrawableButton& button, const juce::Identifier& mode, const char* svg);
    void showModes();
    // An empty slot opens the list of Bluetooth devices to connect.
    void offerConnection();

    juce::ValueTree state;
    juce::UndoManager& undoManager;
    LookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> slotIcon;
    juce::Label nameLabel;
    juce::Label batteryLabel;
    juce::DrawableButton settingsButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton standaloneButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton yuvofrontButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::TreeViewItem& owner;
    juce::Rectangle<int> slotIconBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};
