#include "ui/views/PresetTreeHelpers.h"

#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "lookandfeel/Palette.h"

#include <limits>

bool isSelectedInBank (const juce::ValueTree& preset)
{
    const auto bank = preset.getParent();
    return bank.isValid() && bank[IDs::selected_id].toString() == preset[IDs::id].toString();
}

juce::Colour defaultTextColour (juce::Colour fallback)
{
    if (auto* lookAndFeel = dynamic_cast<juce::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return lookAndFeel->getCurrentColourScheme().getUIColour (
            juce::LookAndFeel_V4::ColourScheme::UIColour::defaultText);

    return fallback;
}

int presetDropIndex (int currentIndex, int insertIndex)
{
    return currentIndex < insertIndex ? insertIndex - 1 : insertIndex;
}

std::optional<int> presetRowForKey (const juce::KeyPress& key, int currentRow, int rows, int rowsPerPage)
{
    if (rows <= 0)
        return std::nullopt;

    const auto from = juce::jlimit (0, rows - 1, currentRow);
    const auto page = juce::jmax (1, rowsPerPage);
    if (key == juce::KeyPress (juce::KeyPress::homeKey))
        return 0;
    if (key == juce::KeyPress (juce::KeyPress::endKey))
        return rows - 1;
    if (key == juce::KeyPress (juce::KeyPress::pageUpKey))
        return juce::jmax (0, from - page);
    if (key == juce::KeyPress (juce::KeyPress::pageDownKey))
        return juce::jmin (rows - 1, currentRow < 0 ? page - 1 : from + page);
    return std::nullopt;
}

juce::Colour presetRowFill (bool current, bool hovered)
{
    const auto fill = current ? Palette::accent : Palette::sidebarBackground;
    if (!hovered)
        return fill;

    return fill.withMultipliedBrightness (current ? 0.9f : 1.25f);
}

juce::String presetIndexText (const juce::ValueTree& preset)
{
    return juce::String (preset.getParent().indexOf (preset) + 1) + ". ";
}

int presetRoomInBank (const juce::ValueTree& bank)
{
    if (!hasAncestorOfType (bank, IDs::YUVO))
        return std::numeric_limits<int>::max();

    const auto presets = static_cast<int> (getChildrenOfType (bank, IDs::PRESET).size());
    return juce::jmax (0, maxPresetsInControllerBank - presets);
}

juce::String clipToUtf8Bytes (const juce::String& text, int maxBytes)
{
    juce::String clipped;
    auto bytes = 0;
    for (auto character = text.getCharPointer(); !character.isEmpty(); ++character)
    {
        bytes += static_cast<int> (juce::CharPointer_UTF8::getBytesRequiredFor (*character));
        if (bytes > maxBytes)
            break;
        clipped += juce::String::charToString (*character);
    }
    return clipped;
}

juce::String limitPresetName (const juce::ValueTree& preset, const juce::String& text)
{
    if (hasAncestorOfType (preset, IDs::YUVO))
        return clipToUtf8Bytes (text, maxControllerPresetNameBytes);

    return text;
}

void renamePreset (juce::ValueTree preset, const juce::String& text, juce::UndoManager* undoManager)
{
    const auto name = limitPresetName (preset, text);
    if (name.isEmpty())
        preset.removeProperty (IDs::custom_preset_name, undoManager);
    else
        preset.setProperty (IDs::custom_preset_name, name, undoManager);
}

juce::ValueTree duplicatePreset (const juce::ValueTree& preset, juce::UndoManager* undoManager)
{
    auto bank = preset.getParent();
    if (!bank.isValid() || presetRoomInBank (bank) < 1)
        return {};

    auto copy = preset.createCopy();
    copy.setProperty (IDs::id, createRandomId(), nullptr);
    bank.addChild (copy, bank.indexOf (preset) + 1, undoManager);
    return copy;
}
