#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The decisions the controller slot tree, its rows, the settings panel and the button rows show,
// over the state tree alone.

// Row heights of the slot tree: a slot row, and the settings row under an open controller.
constexpr int slotRowHeight = 25;
constexpr int settingsRowHeight = 140;

// The height the slot tree's rows need: every slot, plus the settings of each open controller.
int deviceTreeContentHeight (const juce::ValueTree& devices);

// The battery label: the whole percent, truncated, or nothing when the level is absent or not
// above zero.
juce::String batteryText (const juce::var& level);

// A mode button of a slot row: the slot becomes the selected one, then the mode is opened or
// closed. Both writes go through the undo manager.
void setEditingMode (juce::ValueTree yuvo, const juce::Identifier& mode, bool on,
                     juce::UndoManager* undoManager);

// Flips the hand the controller is worn on; a controller that never reported one becomes right-handed.
void toggleOrientation (juce::ValueTree yuvo, juce::UndoManager* undoManager);

// The factory commands for the controller's buttons, with nothing left of the old ones, nothing
// momentary.
void resetButtonCommands (juce::ValueTree yuvo, juce::UndoManager* undoManager);

// One entry of a command box: a controller button command and whether it acts while held.
struct ButtonCommandChoice
{
    int value = 0;
    bool momentary = false;
    const char* text = "";
};

// What the command boxes offer, in menu order.
extern const std::array<ButtonCommandChoice, 7> buttonCommandChoices;

// The "None" entry of a command box; item 0 means nothing selected.
constexpr int noCommandItemId = 0x7fffffff;
constexpr int momentaryActivateItemId = 284;

int commandItemId (int value, bool momentary);
ButtonCommandChoice commandFromItemId (int itemId);

// The item a command box shows for the button's property: the offered command that matches it, the
// plain command of that value when the button is momentary but no momentary entry exists, else 0.
int shownCommandItemId (const juce::ValueTree& button, const juce::Identifier& property);

// Whether the button holds "Momentary Activate": momentary, with Activate on its click or hold.
// Other momentary commands come from the controller's own table and are left as they are.
bool isMomentaryActivate (const juce::ValueTree& button);

// A choice made in the command box of the property: "None" removes the property and the momentary
// flag, any other entry writes both. All through the undo manager.
void applyCommandChoice (juce::ValueTree button, const juce::Identifier& property, int itemId,
                         juce::UndoManager* undoManager);
