#include "ui/views/DeviceTreeHelpers.h"

#include "core/DefaultButtonCommands.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/PresetCodec.h"
#include "core/TreeHelpers.h"

int deviceTreeContentHeight (const juce::ValueTree& devices)
{
    auto height = 0;
    for (const auto& slot : devices)
    {
        height += slotRowHeight;
        if (slot.hasType (IDs::YUVO) && model::Controller (slot).settingsVisible())
            height += settingsRowHeight;
    }
    return height;
}

juce::String batteryText (const juce::var& level)
{
    const auto percent = static_cast<double> (level);
    if (!(percent > 0.0))
        return {};

    return juce::String (static_cast<juce::int64> (percent)) + "%";
}

void setEditingMode (juce::ValueTree yuvo, const juce::Identifier& mode, bool on,
                     juce::UndoManager* undoManager)
{
    // Selecting first: a slot that becomes selected drops its old mode before the new one is written.
    yuvo.setProperty (IDs::selected, true, undoManager);

    if (on)
        yuvo.setProperty (IDs::editing, mode.toString(), undoManager);
    else
        yuvo.removeProperty (IDs::editing, undoManager);
}

void toggleOrientation (juce::ValueTree yuvo, juce::UndoManager* undoManager)
{
    const auto rightHanded = model::Controller (yuvo).orientation() == 0 ? 1 : 0;
    yuvo.setProperty (IDs::orientation, rightHanded, undoManager);
}

void resetButtonCommands (juce::ValueTree yuvo, juce::UndoManager* undoManager)
{
    for (auto button : getChildrenOfType (yuvo, IDs::BUTTON))
    {
        button.removeProperty (IDs::hold, undoManager);
        button.removeProperty (IDs::click, undoManager);
        button.removeProperty (IDs::is_momentary, undoManager);
    }
    populateButtonsFromCommandTable (yuvo, defaultButtonCommands, undoManager);
}

const std::array<ButtonCommandChoice, 7> buttonCommandChoices{{
    {1, false, "Next Preset"},
    {2, false, "Previous Preset"},
    {3, false, "Reset Movements"},
    {5, false, "Edit Mode"},
    {6, false, "Activate"},
    {6, true, "Momentary Activate"},
    {7, false, "Show Battery"},
}};

int commandItemId (int value, bool momentary)
{
    return value * 4 + 4 + (momentary ? 256 : 0);
}

ButtonCommandChoice commandFromItemId (int itemId)
{
    return {((itemId >> 2) & 63) - 1, (itemId & 256) != 0};
}

namespace
{
bool isOffered (int itemId)
{
    for (const auto& choice : buttonCommandChoices)
        if (commandItemId (choice.value, choice.momentary) == itemId)
            return true;
    return false;
}
} // namespace

int shownCommandItemId (const juce::ValueTree& button, const juce::Identifier& property)
{
    const model::Button view (button);
    const auto command = property == IDs::hold ? view.hold() : view.click();
    if (!command)
        return 0;

    const auto value = *command;
    const auto momentary = view.isMomentary();

    if (const auto exact = commandItemId (value, momentary); isOffered (exact))
        return exact;
    if (const auto plain = commandItemId (value, false); momentary && isOffered (plain))
        return plain;
    return 0;
}

bool isMomentaryActivate (const juce::ValueTree& button)
{
    constexpr auto activate = 6;
    const model::Button view (button);
    return view.isMomentary() && (view.click() == activate || view.hold() == activate);
}

void applyCommandChoice (juce::ValueTree button, const juce::Identifier& property, int itemId,
                         juce::UndoManager* undoManager)
{
    if (itemId == noCommandItemId)
    {
        button.removeProperty (IDs::is_momentary, undoManager);
        button.removeProperty (property, undoManager);
        return;
    }

    const auto choice = commandFromItemId (itemId);
    button.setProperty (property, choice.value, undoManager);
    button.setProperty (IDs::is_momentary, choice.momentary, undoManager);
}
