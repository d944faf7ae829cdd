#include "ui/views/PresetTreeView.h"

#include "core/IdentifiersModel.h"
#include "ui/views/PresetTreeHelpers.h"

void moveItems (juce::TreeView& treeView, const juce::OwnedArray<juce::ValueTree>& items,
                juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager)
{
    if (items.isEmpty())
        return;

    const auto openness = treeView.getOpennessState (false);

    for (auto index = items.size(); --index >= 0;)
    {
        auto& item = *items.getUnchecked (index);
        auto parent = item.getParent();
        if (!parent.isValid() || item == newParent || newParent.isAChildOf (item))
            continue;

        if (parent == newParent && parent.indexOf (item) < insertIndex)
            --insertIndex;

        const auto moved = item;
        parent.removeChild (moved, undoManager);
        newParent.addChild (moved, insertIndex, undoManager);
    }

    if (openness != nullptr)
        treeView.restoreOpennessState (*openness, false);
}

PresetTreeView::PresetTreeView (juce::ValueTree bankToShow, juce::UndoManager& undoManager)
    : bank (std::move (bankToShow))
    , rootItem (bank, &undoManager)
{
    addAndMakeVisible (treeView);
    // At the right edge, where a hand looks for it and where it covers no row's number.
    treeView.getViewport()->setScrollBarPosition (true, true);
    treeView.setDefaultOpenness (true);
    treeView.setMultiSelectEnabled (false);
    treeView.setOpenCloseButtonsVisible (false);
    treeView.setRootItemVisible (false);
    treeView.setIndentSize (10);
    // Set last, the root places its rows with the settings above at once: placed before them, the rows
    // laid out first are not those in sight, and a long bank makes and drops a row for each preset.
    treeView.setRootItem (&rootItem);
    // A long bank shows that it goes on below the rows in sight.
    treeView.getViewport()->setScrollBarsShown (true, false, true, false);
    scrollToCurrentPreset();

    bank.addListener (this);
    addMouseListener (this, true);
}

PresetTreeView::~PresetTreeView()
{
    removeMouseListener (this);
    bank.removeListener (this);
    treeView.setRootItem (nullptr);
}

void PresetTreeView::mouseMove (const juce::MouseEvent&)
{
    repaintPresetRows();
}

void PresetTreeView::mouseEnter (const juce::MouseEvent&)
{
    repaintPresetRows();
}

void PresetTreeView::mouseExit (const juce::MouseEvent&)
{
    repaintPresetRows();
}

void PresetTreeView::resized()
{
    treeView.setBounds (getLocalBounds());
    // A list laid out afresh, at a start above all, shows the current preset.
    scrollToCurrentPreset();
}

void PresetTreeView::scrollToCurrentPreset()
{
    // The tree places its rows in an update of its own, posted with the change: scroll once that
    // has run, or the row's place is not known yet.
    juce::MessageManager::callAsync (
        [view = juce::Component::SafePointer<PresetTreeView> (this)]
        {
            if (view != nullptr)
                if (auto* selected = view->treeView.getSelectedItem (0))
                    view->treeView.scrollToKeepItemVisible (selected);
        });
}

bool PresetTreeView::keyPressed (const juce::KeyPress& key)
{
    if (selectPresetForKey (key))
        return true;
    if (key != juce::KeyPress (juce::KeyPress::returnKey) && key != juce::KeyPress (juce::KeyPress::F2Key))
        return false;

    auto* current = dynamic_cast<Preset*> (treeView.getSelectedItem (0));
    if (current == nullptr)
        return false;

    // The current row may lie out of sight, and then has no row component to rename in.
    treeView.scrollToKeepItemVisible (current);
    return current->rename();
}

bool PresetTreeView::selectPresetForKey (const juce::KeyPress& key)
{
    const auto rowsPerPage = treeView.getViewport()->getMaximumVisibleHeight() / rootItem.getItemHeight();
    auto* current = treeView.getSelectedItem (0);
    const auto row = presetRowForKey (key, current != nullptr ? current->getIndexInParent() : -1,
                                      rootItem.getNumSubItems(), rowsPerPage);
    if (!row.has_value())
        return false;

    // Selected as a click selects, which makes the preset current; the list then scrolls to it.
    if (auto* item = rootItem.getSubItem (*row))
        item->setSelected (true, true);
    return true;
}

void PresetTreeView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType (IDs::PRESET) && property == IDs::mappings_visible_in_sidebar)
        triggerAsyncUpdate();
    // Whoever makes another preset current (the arrow keys, a controller's button), it comes into sight.
    else if (tree == bank && property == IDs::selected_id)
        scrollToCurrentPreset();
}

void PresetTreeView::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    triggerAsyncUpdate();
}

void PresetTreeView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    triggerAsyncUpdate();
}

void PresetTreeView::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    triggerAsyncUpdate();
}

void PresetTreeView::handleAsyncUpdate()
{
    resized();
    repaint();
}

void PresetTreeView::repaintPresetRows()
{
    // Rows show the hovered state; mapping rows do not change with it.
    if (!isEnabled())
        return;

    for (auto index = 0; index < rootItem.getNumSubItems(); ++index)
        rootItem.getSubItem (index)->repaintItem();
}
