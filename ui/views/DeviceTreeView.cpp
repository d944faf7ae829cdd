#include "ui/views/DeviceTreeView.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "ui/views/DeviceTreeHelpers.h"
#include "ui/views/SettingsPanelContent.h"

DeviceTreeView::DeviceTreeView (juce::ValueTree devicesNode, juce::UndoManager& undoManager,
                                juce::MessageListener& processor)
    : devices (std::move (devicesNode))
    , root (devices, undoManager, processor)
{
    addAndMakeVisible (tree);
    tree.setRootItem (&root);
    tree.setOpenCloseButtonsVisible (false);
    tree.setRootItemVisible (false);
    tree.setIndentSize (0);
    tree.setMultiSelectEnabled (false);
    // Its rows take the keys; the tree's own would move the selection on the arrow keys.
    tree.setWantsKeyboardFocus (false);

    devices.addListener (this);
}

DeviceTreeView::~DeviceTreeView()
{
    devices.removeListener (this);
    tree.setRootItem (nullptr);
}

int DeviceTreeView::getContentHeight() const
{
    return deviceTreeContentHeight (devices);
}

void DeviceTreeView::resized()
{
    tree.setBounds (getLocalBounds());
}

void DeviceTreeView::valueTreePropertyChanged (juce::ValueTree& tree_, const juce::Identifier& property)
{
    if (tree_.hasType (IDs::YUVO) && property == IDs::settings_visible)
        triggerAsyncUpdate();
}

void DeviceTreeView::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    triggerAsyncUpdate();
}

void DeviceTreeView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    triggerAsyncUpdate();
}

void DeviceTreeView::handleAsyncUpdate()
{
    setSize (getWidth(), getContentHeight());
}

DevicesRoot::DevicesRoot (juce::ValueTree devicesNode, juce::UndoManager& undo,
                          juce::MessageListener& processorToUse)
    : devices (std::move (devicesNode))
    , undoManager (undo)
    , processor (processorToUse)
{
    devices.addListener (this);
    refreshSubItems();
}

DevicesRoot::~DevicesRoot()
{
    devices.removeListener (this);
}

void DevicesRoot::refreshSubItems()
{
    clearSubItems();
    for (const auto& child : devices)
        addSubItem (new DeviceSlot (child, undoManager, processor));
    treeHasChanged();
}

bool DevicesRoot::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description.toString() == IDs::YUVO.toString();
}

void DevicesRoot::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex)
{
    auto* view = getOwnerView();
    if (view == nullptr)
        return;

    juce::Array<juce::ValueTree> dragged;
    for (auto index = 0; index < view->getNumSelectedItems(); ++index)
        if (auto* slot = dynamic_cast<DeviceSlot*> (view->getSelectedItem (index)))
            dragged.add (slot->getNode());

    if (dragged.isEmpty())
        return;

    devices.moveChild (devices.indexOf (dragged.getReference (0)), insertIndex, nullptr);
    refreshSubItems();
}

void DevicesRoot::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != devices || !(child.hasType (IDs::YUVO) || child.hasType (IDs::EMPTY_SLOT)))
        return;

    refreshSubItems();

    // A slot that has just received a controller, or has just become empty, is the selected one.
    if (auto* slot = getSubItem (parent.indexOf (child)))
        slot->setSelected (true, true, juce::sendNotification);
}

void DevicesRoot::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    refreshSubItems();
}

DeviceSlot::DeviceSlot (juce::ValueTree slotNode, juce::UndoManager& undo,
                        juce::MessageListener& processorToUse)
    : node (std::move (slotNode))
    , undoManager (undo)
    , processor (processorToUse)
{
    if (model::Controller (node).selected())
        setSelected (true, false, juce::dontSendNotification);

    refreshSubItems (node);
    node.addListener (this);
}

DeviceSlot::~DeviceSlot()
{
    node.removeListener (this);
}

void DeviceSlot::refreshSubItems (juce::ValueTree tree)
{
    if (!tree.hasType (IDs::YUVO))
        return;

    clearSubItems();
    addSubItem (new SettingsPanel (tree, undoManager, processor));
    if (model::Controller (tree).settingsVisible())
        setOpen (true);
}

int DeviceSlot::getItemHeight() const
{
    return slotRowHeight;
}

std::unique_ptr<juce::Component> DeviceSlot::createItemComponent()
{
    return std::make_unique<ContentComponent> (node, undoManager, *this);
}

void DeviceSlot::itemClicked (const juce::MouseEvent&)
{
    if (node.hasType (IDs::YUVO))
        processor.postMessage (new IdentifyYuvo (node[IDs::address].toString()));
}

void DeviceSlot::itemSelectionChanged (bool isNowSelected)
{
    node.setProperty (IDs::selected, isNowSelected, &undoManager);
}

juce::String DeviceSlot::getTooltip()
{
    return node.hasType (IDs::EMPTY_SLOT) ? "Click to connect Yuvo"
                                          : "Click the settings icon to configure this Yuvo";
}

juce::var DeviceSlot::getDragSourceDescription()
{
    return node.getType().toString();
}

void DeviceSlot::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != node)
        return;

    if (property == IDs::selected)
    {
        node.removeProperty (IDs::editing, nullptr);

        // Other rows still selected give their selection up and write it; only a row that becomes
        // selected pushes the others out, so an undo that clears this row first leaves the other alone.
        const auto selected = model::Controller (node).selected();
        setSelected (selected, selected, juce::dontSendNotification);
    }

    settingsChanged (false);
}

void DeviceSlot::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == node)
        settingsChanged (true);
}

void DeviceSlot::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == node)
        settingsChanged (true);
}

void DeviceSlot::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == node)
        settingsChanged (true);
}

void DeviceSlot::settingsChanged (bool childrenChanged)
{
    // The settings row is brought up to date after the change, never inside it: the change may come
    // from a control of that very row, and battery reports and preset pushes must not close a menu
    // the user has open there. The panel follows its node's properties itself; only a change among
    // the controller's children needs a new panel.
    settingsNeedRebuild = settingsNeedRebuild || childrenChanged;
    triggerAsyncUpdate();
}

void DeviceSlot::handleAsyncUpdate()
{
    if (!node.hasType (IDs::YUVO))
        return;

    if (settingsNeedRebuild || getNumSubItems() == 0)
        refreshSubItems (node);

    settingsNeedRebuild = false;
    setOpen (model::Controller (node).settingsVisible());
}

SettingsPanel::SettingsPanel (juce::ValueTree controller, juce::UndoManager& undo,
                              juce::MessageListener& processorToUse)
    : node (std::move (controller))
    , undoManager (undo)
    , processor (processorToUse)
{
}

int SettingsPanel::getItemHeight() const
{
    return settingsRowHeight;
}

std::unique_ptr<juce::Component> SettingsPanel::createItemComponent()
{
    return std::make_unique<ContentComponent> (node, undoManager, processor);
}

juce::var SettingsPanel::getDragSourceDescription()
{
    return node.getType().toString();
}
