#include "ui/views/PresetTreeItems.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "lookandfeel/Palette.h"
#include "ui/views/PresetTreeHelpers.h"
#include "ui/widgets/Icons.h"

namespace
{
std::unique_ptr<juce::TreeViewItem> createItemFor (const juce::ValueTree& child,
                                                   juce::UndoManager* undoManager)
{
    if (child.hasType (IDs::PRESET_BANK))
        return std::make_unique<PresetBank> (child, undoManager);
    if (child.hasType (IDs::PRESET))
        return std::make_unique<Preset> (child, undoManager);
    if (child.hasType (IDs::MAPPING))
        return std::make_unique<Mapping> (child, undoManager);
    return {};
}
} // namespace

ValueTreeItem::ValueTreeItem (juce::ValueTree boundNode, juce::UndoManager* undo)
    : node (std::move (boundNode))
    , undoManager (undo)
{
    node.addListener (this);
}

ValueTreeItem::~ValueTreeItem()
{
    node.removeListener (this);
}

bool ValueTreeItem::mightContainSubItems()
{
    return node.getNumChildren() > 0;
}

juce::String ValueTreeItem::getUniqueName() const
{
    return node.hasProperty (IDs::id) ? node[IDs::id].toString() : juce::String();
}

void ValueTreeItem::itemOpennessChanged (bool isNowOpen)
{
    if (node.hasType (IDs::PRESET))
        node.setProperty (IDs::mappings_visible_in_sidebar, isNowOpen, undoManager);

    if (isNowOpen)
        refreshSubItems();
    else
        clearSubItems();
}

void ValueTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    paint (g, width, height);
}

juce::var ValueTreeItem::getDragSourceDescription()
{
    return node.getType().toString();
}

juce::String ValueTreeItem::getDisplayName() const
{
    return node[IDs::name].toString();
}

void ValueTreeItem::refreshSubItems()
{
    clearSubItems();

    for (const auto& child : node)
        if (auto item = createItemFor (child, undoManager))
        {
            auto* added = item.get();
            addSubItem (item.release());
            if (isSelectedInBank (child))
                added->setSelected (true, false);
        }
}

void ValueTreeItem::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree == node)
        repaintItem();
}

void ValueTreeItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void ValueTreeItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void ValueTreeItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}

void ValueTreeItem::childrenChanged (const juce::ValueTree& parent)
{
    if (parent != node)
        return;

    if (isOpen())
        refreshSubItems();
    treeHasChanged();
}

bool PresetBank::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description == juce::var ("PRESET");
}

void PresetBank::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex)
{
    auto* tree = getOwnerView();
    if (tree == nullptr)
        return;

    for (auto row = 0; row < tree->getNumSelectedItems(); ++row)
        if (auto* preset = dynamic_cast<Preset*> (tree->getSelectedItem (row)))
        {
            const auto currentIndex = node.indexOf (preset->getNode());
            if (currentIndex >= 0)
                node.moveChild (currentIndex, presetDropIndex (currentIndex, insertIndex), nullptr);
            return;
        }
}

void PresetBank::paint (juce::Graphics& g, int width, int height)
{
    paintBankRow (g, getDisplayName(), width, height);
}

void PresetBank::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != node || property != IDs::selected_id)
        return;

    // Keeps the highlight in step when the current preset is changed elsewhere.
    for (auto index = 0; index < getNumSubItems(); ++index)
        if (auto* item = dynamic_cast<ValueTreeItem*> (getSubItem (index)))
            item->setSelected (isSelectedInBank (item->getNode()), false);
}

Preset::Preset (juce::ValueTree presetNode, juce::UndoManager* undo)
    : ValueTreeItem (std::move (presetNode), undo)
{
    const auto visible = model::Preset (node).mappingsVisibleInSidebar();
    setOpenness (visible ? Openness::opennessOpen : Openness::opennessClosed);
}

std::unique_ptr<juce::Component> Preset::createItemComponent()
{
    auto component = std::make_unique<ContentComponent> (node, *undoManager);
    rowComponent = component.get();
    return component;
}

void Preset::itemClicked (const juce::MouseEvent& event)
{
    if (auto* row = rowComponent.get())
        row->itemClicked (event);
}

void Preset::itemDoubleClicked (const juce::MouseEvent& event)
{
    if (auto* row = rowComponent.get())
        row->itemDoubleClicked (event);
}

bool Preset::rename()
{
    auto* row = rowComponent.get();
    if (row == nullptr)
        return false;

    row->getNameLabel().showEditor();
    return true;
}

void Preset::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected)
        node.getParent().setProperty (IDs::selected_id, node[IDs::id], undoManager);
}

bool Preset::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    // Mapping rows are never selected, so a mapping dropped here would move nothing.
    return false;
}

void Preset::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    ValueTreeItem::valueTreePropertyChanged (tree, property);

    if (tree == node && property == IDs::mappings_visible_in_sidebar)
        setOpen (model::Preset (node).mappingsVisibleInSidebar());
}

void Mapping::itemClicked (const juce::MouseEvent&)
{
    if (auto* preset = getParentItem())
        preset->setSelected (true, true);
}

void Mapping::paint (juce::Graphics& g, int width, int height)
{
    paintMappingRow (g, node, width, height);
}

void paintBankRow (juce::Graphics& g, const juce::String& name, int width, int height)
{
    g.setColour (defaultTextColour (juce::Colour (0xffa52a2a)));
    g.setFont (15.0f);
    g.drawText (name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void paintMappingRow (juce::Graphics& g, const juce::ValueTree& mapping, int width, int height)
{
    g.fillAll (Palette::sidebarBackground);

    if (const auto icon = mappingTypeIcons.find (model::Mapping (mapping).type());
        icon != mappingTypeIcons.end())
    {
        const auto drawable = createRecolouredIcon (icon->second, juce::Colour (0xffffffff), Palette::accent);
        const auto side = static_cast<float> (juce::jmax (0, height - 10));
        drawIconRotated (g, drawable.get(), {5.0f, 5.0f, side, side}, 0.0f);
    }

    if (!mapping.hasProperty (IDs::parameter_name) && !mapping.hasProperty (IDs::custom_mapping_name))
        return;

    const auto text = mapping.hasProperty (IDs::parameter_name)
                          ? mapping[IDs::parameter_name].toString()
                          : mapping[IDs::custom_mapping_name].toString();

    g.setColour (defaultTextColour (juce::Colour (0xffffffff)));
    g.setFont (15.0f);
    g.drawText (text, height + 5, 0, width - height, height - 5, juce::Justification::centredLeft, true);
}
