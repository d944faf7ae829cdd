#pragma once

#include "core/YuvoRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The decisions the header shows, over the edited node alone.

// What the header edits: a preset of the application's bank, a preset of a controller's own bank,
// a controller's Yuvofront node, a controller's own bank while none of its presets is current (an
// empty one), or some other node under a controller.
enum class HeaderKind
{
    bankPreset,
    controllerPreset,
    controllerMode,
    controllerBank,
    otherUnderController
};

HeaderKind headerKind (const juce::ValueTree& node);

// Which controls the header shows for a node and what it writes above them.
struct HeaderControls
{
    bool pluginControls = false; // chooser, plug-in window, open-by-default
    bool reset = false;
    bool midi = false;
    bool presetSettings = false; // activate-by-default, relative or absolute movements
    bool numbered = false;       // "3. " before the name, editable name, chooser column
    bool greyStrip = false;
    juce::String caption;
};

HeaderControls headerControls (const juce::ValueTree& node);

// How the header places the name beside its controls. On one row while the name keeps a readable width
// beside the plug-in chooser as wide as its text wants (a hidden chooser gives its column up when the
// name needs it); otherwise, in a small window, the number and name fill a row of their own above the
// chooser and the buttons, so that every control stays whole.
struct HeaderShares
{
    bool twoRows = false;
    int name = 0;
    int chooser = 0;
};

constexpr int readableHeaderNameWidth = 120;

// The row's width, the number's with the gap after it, the reset button's and the buttons' together.
HeaderShares shareHeaderRow (int rowWidth, int numberWidth, int controlsWidth, int chooserWanted,
                             bool chooserShown);

// The name the header shows for a node: a preset's name, "Yuvofront", or the name of a controller's
// bank with word of it holding no presets.
juce::String headerName (const juce::ValueTree& node);

// What "Reset to default" puts in place, with undo: a Yuvofront node takes the default record's
// properties and mappings; a controller's preset has its whole standalone bank replaced by one
// "New Preset". Any other node is left alone.
void resetToDefault (juce::ValueTree node, juce::UndoManager* undoManager);

// The records a reset converts: learning on, active by default, the usual tap threshold; the
// Yuvofront record carries one mapping per controller output.
Yuvo::StandalonePreset makeDefaultStandalonePreset();
Yuvo::YuvofrontPreset makeDefaultYuvofrontPreset();

// The menu item ID of the known plug-in that a PLUGIN node names (by the catalogue's rule), in the
// menu juce::KnownPluginList::addToMenu builds over these types; 0 when none matches.
int findPluginMenuItem (const juce::Array<juce::PluginDescription>& types, const juce::ValueTree& plugin);
