#pragma once

#include "ui/views/DeviceTreeItems.h"

// The controller slots at the top of the sidebar. It mirrors DEVICES and sizes itself to its
// open rows, so the sidebar can lay out what lies below.
class DeviceTreeView : public juce::Component,
                       public juce::DragAndDropContainer,
                       private juce::ValueTree::Listener,
                       private juce::AsyncUpdater
{
public:
    DeviceTreeView (juce::ValueTree devices, juce::UndoManager& undoManager,
                    juce::MessageListener& processor);
    ~DeviceTreeView() override;

    // The height the rows need, settings rows of open controllers included.
    int getContentHeight() const;

    void resized() override;

    juce::TreeView& getTreeView() noexcept { return tree; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void handleAsyncUpdate() override;

    juce::ValueTree devices;
    DevicesRoot root;
    juce::TreeView tree{juce::String()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceTreeView)
};
