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

namespace
{
// A grid shown nowhere yet (before its viewport has sized it) builds the editors of this many cells: a
// preset of ordinary size is built whole at once.
constexpr int cellsBuiltOutOfSight = 64;

// A cell whose editor is not made yet. Each editor costs a millisecond and a hundred kilobytes, so the
// grid of a long preset makes them only for the cells in sight, and for more as they scroll into it.
class UnbuiltCell final : public juce::Component
{
public:
    explicit UnbuiltCell (juce::ValueTree mappingToShow)
        : mapping (std::move (mappingToShow))
        , kind (model::Mapping (mapping).type())
    {
        setComponentID (mapping[IDs::id].toString());
    }

    const juce::ValueTree mapping;
    // The kind it was made for, as its editor would show it.
    const int kind;
};

bool hasEditorKind (const juce::ValueTree& mapping)
{
    const auto kind = model::Mapping (mapping).type();
    return kind >= Tilt && kind <= Click;
}

// The mapping a cell shows; none for the add-function cell.
juce::ValueTree mappingOf (const juce::Component* cell)
{
    if (const auto* editor = dynamic_cast<const ViewBase*> (cell))
        return editor->getMapping();
    if (const auto* unbuilt = dynamic_cast<const UnbuiltCell*> (cell))
        return unbuilt->mapping;
    return {};
}

bool showsVibrato (const juce::Component* cell)
{
    const auto* unbuilt = dynamic_cast<const UnbuiltCell*> (cell);
    return dynamic_cast<const VibratoView*> (cell) != nullptr ||
           (unbuilt != nullptr && unbuilt->kind == Vibrato);
}
} // namespace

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
        if (hasEditorKind (mapping))
            views.add (new UnbuiltCell (mapping));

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
    buildCellsInSight();
    // Placed cell by cell: a flex box of n items takes n * n memory, gigabytes for a long preset.
    for (int i = 0; i < views.size(); ++i)
        views.getUnchecked (i)->setBounds (mappingCellBounds (i, getWidth()));
}

void MappingList::moved()
{
    // The viewport scrolls the list by moving it.
    buildCellsInSight();
}

void MappingList::buildCellsInSight()
{
    const auto inSight =
        visibleArea.isEmpty()
            ? juce::Range<int> (0, cellsBuiltOutOfSight)
            // A screen above and below too, built ahead of the scroll; the viewport moves the list up.
            : mappingCellsBetween (-getY() - visibleArea.getHeight(), -getY() + 2 * visibleArea.getHeight(),
                                   getWidth());

    for (auto i = inSight.getStart(); i < juce::jmin (inSight.getEnd(), views.size()); ++i)
    {
        const auto* unbuilt = dynamic_cast<UnbuiltCell*> (views.getUnchecked (i));
        if (unbuilt == nullptr)
            continue;

        // A kind changed meanwhile is swapped for its successor by a task of its own.
        if (auto editor = createEditorForMapping (unbuilt->mapping))
        {
            editor->setBounds (mappingCellBounds (i, getWidth()));
            addAndMakeVisible (editor.get());
            views.set (i, editor.release(), true);
        }
    }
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
        if (mappingOf (views.getUnchecked (position)) == sibling)
            ++position;
    }
    return position;
}

int MappingList::cellIndexOf (const juce::ValueTree& mapping) const
{
    for (int i = 0; i < views.size(); ++i)
        if (mappingOf (views.getUnchecked (i)) == mapping)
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

    auto* added =
        hasEditorKind (child) ? views.insert (cellPositionFor (child), new UnbuiltCell (child)) : nullptr;

    if ((int) getChildrenOfType (preset, IDs::MAPPING).size() < mappingLimit (preset))
        appendAddCell();

    updateSize (visibleArea);

    // Built now when in sight, as one added through the add-function cell is.
    if (added != nullptr)
        added = views[cellIndexOf (child)];
    if (addCellHadFocus && added != nullptr && isParentOf (added))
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
    const auto fromVibrato = cell >= 0 && showsVibrato (views[cell]);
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
    if (hasEditorKind (mapping))
        views.insert (index, new UnbuiltCell (mapping));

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
