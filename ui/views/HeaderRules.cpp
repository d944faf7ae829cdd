#include "ui/views/HeaderRules.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/PresetCodec.h"
#include "core/SharedTables.h"
#include "core/TreeHelpers.h"
#include "processor/PluginCatalogue.h"

HeaderKind headerKind (const juce::ValueTree& node)
{
    if (!hasAncestorOfType (node, IDs::YUVO))
        return HeaderKind::bankPreset;
    if (node.hasType (IDs::PRESET))
        return HeaderKind::controllerPreset;
    if (node.hasType (IDs::YUVOFRONT))
        return HeaderKind::controllerMode;
    if (node.hasType (IDs::PRESET_BANK))
        return HeaderKind::controllerBank;
    return HeaderKind::otherUnderController;
}

HeaderShares shareHeaderRow (int rowWidth, int numberWidth, int controlsWidth, int chooserWanted,
                             bool chooserShown)
{
    const auto beside = rowWidth - numberWidth - controlsWidth;
    if (beside >= chooserWanted + readableHeaderNameWidth)
        return {false, beside - chooserWanted, chooserWanted};
    if (!chooserShown && beside >= readableHeaderNameWidth)
        return {false, beside, 0};
    return {true, juce::jmax (0, rowWidth - numberWidth),
            chooserShown ? juce::jlimit (0, chooserWanted, rowWidth - controlsWidth) : 0};
}

HeaderControls headerControls (const juce::ValueTree& node)
{
    const auto kind = headerKind (node);
    HeaderControls controls;
    controls.pluginControls = kind == HeaderKind::bankPreset;
    controls.reset = kind == HeaderKind::controllerPreset || kind == HeaderKind::controllerMode;
    controls.midi = kind == HeaderKind::bankPreset || kind == HeaderKind::controllerPreset;
    // A bank without a current preset has no preset to set these on.
    controls.presetSettings = kind != HeaderKind::controllerBank;
    controls.numbered = node.hasType (IDs::PRESET);
    controls.greyStrip = kind != HeaderKind::bankPreset;
    if (controls.greyStrip)
        controls.caption = node.hasType (IDs::YUVOFRONT) ? "Yuvofront Mode Editor" : "Standalone Mode Editor";
    return controls;
}

juce::String headerName (const juce::ValueTree& node)
{
    if (node.hasType (IDs::PRESET))
        return getPresetName (node);
    if (node.hasType (IDs::YUVOFRONT))
        return "Yuvofront";
    if (node.hasType (IDs::PRESET_BANK))
    {
        const auto name = node[IDs::name].toString();
        const auto shown = name.isNotEmpty() ? name : juce::String ("Standalone preset bank");
        return node.getChildWithName (IDs::PRESET).isValid() ? shown : shown + " (no presets yet)";
    }
    return node[IDs::name].toString();
}

Yuvo::StandalonePreset makeDefaultStandalonePreset()
{
    Yuvo::StandalonePreset record;
    record.name = Yuvo::NameField::fromString ("New Preset");
    record.accumulativeMovements = true;
    record.activeByDefault = true;
    record.tap = {0.08f, 0.1f, 0.05f};
    return record;
}

Yuvo::YuvofrontPreset makeDefaultYuvofrontPreset()
{
    Yuvo::YuvofrontPreset record;
    record.accumulativeMovements = true;
    record.activeByDefault = true;
    record.tap = {0.08f, 0.1f, 0.05f};

    const Yuvo::CurvePoints linear{0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    const auto movement = [&linear] (MappingType output, std::uint8_t axis)
    {
        Yuvo::MovementSlot slot;
        slot.outputId = static_cast<std::uint8_t> (output);
        slot.axis = axis;
        slot.centerValue = 0.5f;
        slot.points = linear;
        slot.curveType = 1;
        return slot;
    };

    Yuvo::VibratoSlot vibrato;
    vibrato.outputId = MappingType::Vibrato;
    vibrato.threshold = vibratoThresholdFromSensitivity (0.5f);
    vibrato.points = linear;

    Yuvo::TapSlot tap;
    tap.outputId = MappingType::Tap;

    Yuvo::ClickSlot click;
    click.outputId = MappingType::Click;
    click.clickType = 1;
    click.event.button = 1;
    click.event.event = 6;

    record.slots = {movement (MappingType::Tilt, 1),
                    movement (MappingType::Pan, 2),
                    movement (MappingType::Roll, 0),
                    vibrato,
                    tap,
                    click,
                    std::monostate{},
                    std::monostate{}};
    return record;
}

void resetToDefault (juce::ValueTree node, juce::UndoManager* undoManager)
{
    const auto kind = headerKind (node);
    if (kind == HeaderKind::controllerMode)
    {
        node.copyPropertiesAndChildrenFrom (valueTreeFromYuvofrontPreset (makeDefaultYuvofrontPreset()),
                                            undoManager);
        return;
    }
    if (kind != HeaderKind::controllerPreset)
        return;

    auto oldBank = node.getParent();
    auto controller = oldBank.getParent();
    if (!oldBank.hasType (IDs::PRESET_BANK) || !controller.hasType (IDs::YUVO))
        return;

    const auto preset = valueTreeFromStandalonePreset (makeDefaultStandalonePreset());
    juce::ValueTree bank (IDs::PRESET_BANK,
                          {{IDs::name, "Standalone preset bank"}, {IDs::selected_id, preset[IDs::id]}});
    bank.appendChild (preset, nullptr);

    controller.removeChild (oldBank, undoManager);
    controller.appendChild (bank, undoManager);
}

int findPluginMenuItem (const juce::Array<juce::PluginDescription>& types, const juce::ValueTree& plugin)
{
    const auto known = findKnownPlugin (types, plugin);
    if (known < 0)
        return 0;

    juce::PopupMenu menu;
    juce::KnownPluginList::addToMenu (menu, types, juce::KnownPluginList::defaultOrder);
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (juce::KnownPluginList::getIndexChosenByMenu (types, items.getItem().itemID) == known)
            return items.getItem().itemID;
    return 0;
}
