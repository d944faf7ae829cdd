#include "ui/mappings/MappingList.h"

#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "core/TreeHelpers.h"
#include "ui/mappings/ClickView.h"
#include "ui/mappings/MappingRules.h"
#include "ui/mappings/MappingView.h"
#include "ui/mappings/MappingViewEmpty.h"
#include "ui/mappings/TapView.h"
#include "ui/mappings/VibratoView.h"

MappingList::MappingList (juce::ValueTree presetToShow, juce::UndoManager& undo,
                          std::optional<juce::StringArray> names)
    : preset (std::move (presetToShow))
    , undoManager (undo)
    , parameterNames (std::move (names))
    , soloed (preset)
{
    rebuild();
    preset.addListener (this);
}

MappingList::~MappingList()
{
    preset.removeListener (this);
}

std::unique_ptr<juce::Component> MappingList::createEditorForMapping (const juce::ValueTree& mapping)
{
    std::unique_ptr<juce::Component> editor;
    switch (model::Mapping (mapping).type())
    {
        case Tilt:
        case Pan:
        case Roll:
            editor = std::make_unique<MappingView> (mapping, undoManager, parameterNames);
            break;
        case Vibrato:
            editor = std::make_unique<VibratoView> (mapping, undoManager, parameterNames);
            break;
        case Tap:
            editor = std::make_unique<TapView> (mapping, undoManager, parameterNames);
            break;
        case Click:
            editor = std::make_unique<ClickView> (mapping, undoManager, parameterNames);
            break;
        default:
            return {};
    }

    editor->setComponentID (mapping[IDs::id].toString());
    return editor;
}

void MappingList::rebuild()
{
    removeAllChildren();
    views.clear();

    const auto mappings = getChildrenOfType (preset, IDs::MAPPING);
    for (const auto& mapping : mappings)
        if (auto editor = createEditorForMapping (mapping))
            addAndMakeVisible (views.add (editor.release()));

    if (mappings.size() < (std::size_t) addCellLimitOnRebuild)
        appendAddCell();

    updateSize (visibleArea);
}

void MappingList::updateSize (juce::Rectangle<int> area)
{
    const auto size = mappingListSize (area, views.size());
    setSize (size.x, size.y);
    resized();
}

void MappingList::resized()
{
    // Placed cell by cell: a flex box of n items takes n * n memory, gigabytes for a long preset.
    for (int i = 0; i < views.size(); ++i)
        views.getUnchecked (i)->setBounds (mappingCellBounds (i, getWidth()));
}

bool MappingList::lastIsAddCell() const
{
    return !views.isEmpty() && dynamic_cast<MappingViewEmpty*> (views.getLast()) != nullptr;
}

void MappingList::appendAddCell()
{
    addAndMakeVisible (views.add (new MappingViewEmpty (preset, undoManager)));
}

void MappingList::removeLastAddCell()
{
    if (!lastIsAddCell())
        return;

    removeChildComponent (views.getLast());
    views.removeLast();
}

int MappingList::cellPositionFor (const juce::ValueTree& mapping) const
{
    // The editors stand in the order of their mappings, so one walk over both finds the place; an undone
    // deletion comes back in its place even when other children (the PLUGIN) come first.
    int position = 0;
    for (const auto& sibling : preset)
    {
        if (sibling == mapping || position >= views.size())
            break;
        if (auto* editor = dynamic_cast<ViewBase*> (views.getUnchecked (position));
            editor != nullptr && editor->getMapping() == sibling)
            ++position;
    }
    return position;
}

int MappingList::cellIndexOf (const juce::ValueTree& mapping) const
{
    for (int i = 0; i < views.size(); ++i)
        if (auto* editor = dynamic_cast<ViewBase*> (views[i]);
            editor != nullptr && editor->getMapping() == mapping)
            return i;
    return -1;
}

void MappingList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != preset)
        return;
    soloChildCameOrWent (child);
    if (!child.hasType (IDs::MAPPING))
        return;

    // A mapping added from the keyboard takes the focus the add-function cell had.
    const auto addCellHadFocus = lastIsAddCell() && views.getLast()->hasKeyboardFocus (true);
    removeLastAddCell();

    juce::Component* added = nullptr;
    if (auto editor = createEditorForMapping (child))
    {
        added = views.insert (cellPositionFor (child), editor.release());
        addAndMakeVisible (added);
    }

    if ((int) getChildrenOfType (preset, IDs::MAPPING).size() < mappingLimit (preset))
        appendAddCell();

    updateSize (visibleArea);

    if (addCellHadFocus && added != nullptr)
        if (auto* first = juce::KeyboardFocusTraverser().getDefaultComponent (added))
        {
            first->setHasFocusOutline (true);
            first->grabKeyboardFocus();
        }
}

void MappingList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != preset)
        return;
    soloChildCameOrWent (child);
    if (!child.hasType (IDs::MAPPING))
        return;

    const auto index = cellIndexOf (child);
    if (index < 0)
        return;

    removeChildComponent (views[index]);
    views.remove (index);

    if (views.size() < mappingLimit (preset) && !lastIsAddCell())
        appendAddCell();

    updateSize (visibleArea);
}

void MappingList::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == preset)
        rebuild();
}

void MappingList::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == preset && property == IDs::accumulative_movements)
    {
        rebuild();
        return;
    }

    if (tree.getParent() != preset)
        return;
    if (property == IDs::solo)
    {
        soloed.changed();
        refreshDimmingLater();
    }
    if (!tree.hasType (IDs::MAPPING))
        return;

    if (property == IDs::type)
    {
        if (cellIndexOf (tree) < 0)
            return;

        // An undo or redo brings back the nodes of a kind change itself: the cell only follows.
        const auto restoring = undoManager.isPerformingUndoRedo();
        juce::Component::SafePointer<MappingList> list (this);
        juce::MessageManager::callAsync (
            [list, node = tree, restoring]
            {
                if (list == nullptr)
                    return;
                if (restoring)
                    list->swapEditor (node);
                else
                    list->changeKind (node);
            });
    }
    else if ((property == IDs::yuvofront_output_id || property == IDs::tap_velocity_output_id) &&
             !undoManager.isPerformingUndoRedo())
    {
        releaseOutputFromOthers (tree, property, &undoManager);
    }
}

void MappingList::changeKind (juce::ValueTree mapping)
{
    // The node may have left the preset (deleted, or its change undone) before this ran.
    if (mapping.getParent() != preset)
        return;

    const auto index = preset.indexOf (mapping);
    const auto cell = cellIndexOf (mapping);
    const auto fromVibrato = cell >= 0 && dynamic_cast<VibratoView*> (views[cell]) != nullptr;
    auto fresh = createKindSuccessor (mapping, fromVibrato);

    preset.addChild (fresh, index, &undoManager);
    preset.removeChild (index + 1, &undoManager);
}

void MappingList::swapEditor (const juce::ValueTree& mapping)
{
    const auto index = cellIndexOf (mapping);
    if (index < 0 || mapping.getParent() != preset)
        return;

    removeChildComponent (views[index]);
    views.remove (index);
    if (auto editor = createEditorForMapping (mapping))
        addAndMakeVisible (views.insert (index, editor.release()));

    updateSize (visibleArea);
}

void MappingList::soloChildCameOrWent (const juce::ValueTree& child)
{
    soloed.changed();
    // A soloed mapping deleted, or its deletion undone, changes what the others show.
    if (model::Mapping (child).solo())
        refreshDimmingLater();
}

void MappingList::refreshDimmingLater()
{
    if (std::exchange (dimmingRefreshPending, true))
        return;

    juce::Component::SafePointer<MappingList> list (this);
    juce::MessageManager::callAsync (
        [list]
        {
            if (list == nullptr)
                return;
            list->dimmingRefreshPending = false;
            for (auto* cell : list->views)
                if (auto* editor = dynamic_cast<ViewBase*> (cell))
                    editor->setDimmed (isMappingDimmed (editor->getMapping()));
        });
}
