#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The decisions the preset tree, its rows and the bank picker show, over the state tree alone.

// Whether the preset is the current one of its bank: the bank's "selected_id" names it.
bool isSelectedInBank (const juce::ValueTree& preset);

// The default look-and-feel's default-text colour, or the fallback when it has no colour scheme.
juce::Colour defaultTextColour (juce::Colour fallback);

// Where a preset dragged from its index to a gap in the list lands: the gap's index counts the
// preset itself while it is still in place above the gap.
int presetDropIndex (int currentIndex, int insertIndex);

// The preset row a list key makes current: Home the first, End the last, Page Up and Page Down a page
// of rows away, from the current row or, with none, from the top. Nothing for other keys or no rows.
std::optional<int> presetRowForKey (const juce::KeyPress& key, int currentRow, int rows, int rowsPerPage);

// The fill of a preset row's pennant.
juce::Colour presetRowFill (bool current, bool hovered);

// The preset's position in its bank as the row shows it, "3. ".
juce::String presetIndexText (const juce::ValueTree& preset);

// A controller's own bank holds at most this many presets.
constexpr int maxPresetsInControllerBank = 12;

// How many more presets the bank takes: unlimited for the application's bank.
int presetRoomInBank (const juce::ValueTree& bank);

// The controller's name field holds 16 bytes of UTF-8.
constexpr int maxControllerPresetNameBytes = 16;

// The longest start of the text whose UTF-8 fits the byte count, cut between characters.
juce::String clipToUtf8Bytes (const juce::String& text, int maxBytes);

// The name a preset stores for this text: clipped to the controller's field under a YUVO.
juce::String limitPresetName (const juce::ValueTree& preset, const juce::String& text);

// Stores a name typed for the preset; an empty one removes the custom name.
void renamePreset (juce::ValueTree preset, const juce::String& text, juce::UndoManager* undoManager);

// Inserts a deep copy with a new id after the preset. Returns the copy, or an invalid tree when the
// preset has no bank or the controller's bank is full.
juce::ValueTree duplicatePreset (const juce::ValueTree& preset, juce::UndoManager* undoManager);
