#include "link/BankEdits.h"

#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"

namespace BankEdits
{
namespace
{
    using Request = Yuvo::BankRequest;

    bool liesBelow (const juce::ValueTree& tree, const juce::ValueTree& model)
    {
        return tree.isAChildOf (model);
    }

    // Indices past what one byte holds are past the controller's bank too, so 255 stands for them.
    std::uint8_t indexByte (int index)
    {
        return static_cast<std::uint8_t> (juce::jlimit (0, 255, index));
    }

    void queueReupload (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& preset)
    {
        const auto index = model.getChildWithName (IDs::PRESET_BANK).indexOf (preset);

        if (index >= 0)
            loader.enqueue ({Request::uploadAgain, indexByte (index), 0});
    }

    bool isHostOnlyMappingProperty (const juce::Identifier& property)
    {
        for (const auto& hostOnly : {IDs::id, IDs::display_norm_t, IDs::yuvo_id, IDs::parameter_id,
                                     IDs::parameter_name, IDs::speed_mapping, IDs::key_command})
            if (property == hostOnly)
                return true;

        return false;
    }
} // namespace

void propertyChanged (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& tree,
                      const juce::Identifier& property)
{
    if (!liesBelow (tree, model))
        return;

    if (tree.hasType (IDs::MAPPING) && tree.getParent().hasType (IDs::PRESET))
    {
        if (!isHostOnlyMappingProperty (property))
            queueReupload (loader, model, tree.getParent());
    }
    else if (tree.hasType (IDs::PRESET) && property != IDs::id && property != IDs::open_by_default)
    {
        queueReupload (loader, model, tree);
    }
}

void childAdded (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& parent,
                 const juce::ValueTree& child)
{
    const auto downloading = loader.isIn<fsm::fetching_presets>();

    if (liesBelow (child, model) && child.hasType (IDs::PRESET))
    {
        if (!downloading)
            loader.enqueue ({Request::upload, indexByte (parent.indexOf (child)), 0});
    }
    else if (liesBelow (child, model) && child.hasType (IDs::MAPPING) &&
             hasAncestorOfType (child, IDs::PRESET))
    {
        if (!downloading)
            loader.enqueue ({Request::uploadAgain, indexByte (parent.getParent().indexOf (parent)), 0});
    }
    else if (child.hasType (IDs::PRESET_BANK))
    {
        loader.queueUploads (child);
    }
}

void childRemoved (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& parent,
                   const juce::ValueTree& child, int index)
{
    const auto parentBelowModel = parent == model || liesBelow (parent, model);

    if (parentBelowModel && child.hasType (IDs::MAPPING))
    {
        if (parent.hasType (IDs::PRESET))
            queueReupload (loader, model, parent);
    }
    else if (parentBelowModel && child.hasType (IDs::PRESET))
    {
        if (index < static_cast<int> (PresetBankLoader::bankSize))
            loader.enqueue ({Request::removed, indexByte (index), 0});
    }
    else if (child.hasType (IDs::PRESET_BANK))
    {
        loader.enqueue ({Request::bankRemoved, 0, 0});
    }
}

void childOrderChanged (PresetBankLoader& loader, const juce::ValueTree& model, const juce::ValueTree& parent,
                        int oldIndex, int newIndex)
{
    if ((parent == model || liesBelow (parent, model)) && parent.getChild (newIndex).hasType (IDs::PRESET))
        loader.enqueue ({Request::moved, indexByte (oldIndex), indexByte (newIndex)});
}
} // namespace BankEdits
