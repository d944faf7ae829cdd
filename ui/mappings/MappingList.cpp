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
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;

    for (auto* cell : views)
        box.items.add (juce::FlexItem (*cell)
                           .withMinWidth (260.0f)
                           .withMaxWidth (260.0f)
                           .withMinHeight (260.0f)
                           .withMaxHeight (260.0f)
                           .withMargin (5.0f)
                           .withFlex (1.0f, 0.0f));

    box.performLayout (getLocalBounds().toFloat());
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
    if (parent != preset || !child.hasType (IDs::MAPPING))
        return;

    // A mapping added from the keyboard takes the focus the add-function cell had.
    const auto addCellHadFocus = lastIsAddCell() && views.getLast()->hasKeyboardFocus (true);
    removeLastAddCell();

    juce::Component* added = nullptr;
    if (auto editor = createEditorForMapping (child))
    {
        // Among the cells, after those of the mappings before it: an undone deletion comes back in
        // its place even when other children (the PLUGIN) come first.
        int position = 0;
        for (const auto& sibling : getChildrenOfType (preset, IDs::MAPPING))
        {
            if (sibling == child)
                break;
            if (cellIndexOf (sibling) >= 0)
                ++position;
        }

        added = views.insert (juce::jmin (position, views.size()), editor.release());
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
    if (parent != preset || !child.hasType (IDs::MAPPING))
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

    if (!tree.hasType (IDs::MAPPING) || tree.getParent() != preset)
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
    else if (property == IDs::solo)
    {
        juce::Component::SafePointer<MappingList> list (this);
        juce::MessageManager::callAsync (
            [list]
            {
                if (list != nullptr)
                    list->rebuild();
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
