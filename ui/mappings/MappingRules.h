#pragma once

#include "core/YuvoRecords.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// The decisions the mapping editors show and the writes they make, over the tree or plain values.

// A new MAPPING of the kind with the kind's defaults and a new random id; not attached to a parent.
juce::ValueTree createDefaultMapping (int kind);

// Drawn faded with its value controls off: muted, or another mapping of its parent is soloed and
// this one is not.
bool isMappingDimmed (const juce::ValueTree& mapping);

// Whether the mapping lies in a controller's own standalone bank (a PRESET under a YUVO).
bool isInStandaloneBank (const juce::ValueTree& mapping);

// The "S" toggle: without Ctrl the other mappings of the parent lose their solo first. No undo.
void applySoloClick (juce::ValueTree mapping, bool on, bool ctrlHeld);

// A choice in the parameter box: item index 0 is "None" and removes the target, index n names
// parameter n - 1. Through the undo manager.
void assignPluginParameter (juce::ValueTree mapping, int itemIndex, const juce::String& name,
                            juce::UndoManager* undoManager);

// One plug-in parameter is driven by one mapping of a preset: the other mappings of the parent
// with this mapping's parameter_id lose it. No undo, so it rides on the assignment's undo step.
void releaseParameterFromSiblings (const juce::ValueTree& mapping);

// The parameter box's item index for the mapping, 0 ("None") to parameterCount; -1 when the
// mapping has no parameter or one outside the list.
int parameterItemIndex (const juce::ValueTree& mapping, int parameterCount);

// The slot a click on the controller button chooses: the other of the two slots of DEVICES,
// counted from the controller that drives the mapping now; 0 when that controller is not found.
int nextControllerSlot (const juce::ValueTree& mapping, const juce::ValueTree& devices);

// The rotation of the direction icon, in radians, from the curve's direction or the vibrato's sign.
float directionAngle (const juce::ValueTree& mapping);

// The kinds a mapping of this kind can turn into, ascending.
std::vector<int> kindAlternatives (int kind);

// The largest square centred in the bounds; editors and the add-function cell draw into it.
juce::Rectangle<int> centredSquare (juce::Rectangle<int> bounds);

// Where the frame's shared controls go in an editor of these bounds; the rest is the editor's own.
struct FrameLayout
{
    juce::Rectangle<int> kindSelector;
    juce::Rectangle<int> yuvoButton;
    juce::Rectangle<int> nameBox;
    juce::Rectangle<int> deleteButton;
    juce::Rectangle<int> remaining;
};

FrameLayout layoutFrame (juce::Rectangle<int> bounds);

// A row of small square buttons along the bottom of the area, which loses the row's strip: one
// rectangle per button, the last button rightmost, and the row's free part on the left. A button
// given a width wider than square in `widths` (by its index) gets it, as far as the row allows.
struct ButtonRowLayout
{
    std::vector<juce::Rectangle<int>> buttons;
    juce::Rectangle<int> rest;
};

constexpr int buttonRowHeight = 22;

ButtonRowLayout layoutButtonRow (juce::Rectangle<int>& area, int buttonCount,
                                 const std::vector<int>& widths = {});

// The kind selector's column: the current kind's icon on top, then the alternatives below it.
std::vector<juce::Rectangle<int>> layoutKindSelector (juce::Rectangle<int> bounds, int alternativeCount);

// The add-function cell: its six kind buttons in two rows, and inside one kind button the icon
// above the name.
std::vector<juce::Rectangle<int>> layoutAddFunctionButtons (juce::Rectangle<int> bounds, int buttonCount);

struct KindButtonLayout
{
    juce::Rectangle<int> icon;
    juce::Rectangle<int> text;
};

KindButtonLayout layoutKindButton (juce::Rectangle<int> bounds);

// The MIDI target menu. Items other than "None" and "Learn" carry the status nibble and data1 as
// status << 8 | data1.
namespace auxMidiMenu
{
constexpr int none = 0x7fffffff;
constexpr int pitchBend = 0xe000;
constexpr int learn = 0x10000;
constexpr int controlChange (int number)
{
    return 0xb000 + number;
}
constexpr int note (int number)
{
    return 0x9000 + number;
}
} // namespace auxMidiMenu

// Note names with sharps and middle C (60) as "C3".
juce::String midiNoteName (int note);

// The menu item of stored bytes; 0 for bytes that decode to nothing.
int auxMidiMenuId (const Yuvo::AuxMidi& aux);

// The bytes of a menu item on the preset's channel, data2 0. The channel is taken as its low nibble,
// so a stray value from a file never spills into the status nibble.
Yuvo::AuxMidi auxMidiForMenuId (int menuId, int midiChannel);

// The text the MIDI target shows for the mapping's "aux_midi": the CC number, the note's name, "PB",
// or empty for another message; none when it shows the MIDI icon.
std::optional<juce::String> auxMidiButtonText (const juce::ValueTree& mapping);

// The key command's button text: the stored key press as the framework describes it ("ctrl + A").
juce::String keyCommandText (const juce::ValueTree& mapping);

// The controller output chooser's menu: item 1 is "None" (output 0), items 16 to 21 the outputs;
// a dismissed menu (0) chooses nothing.
std::optional<int> outputIdForMenuResult (int menuResult);

// The add-function cell's cover: it fades out once the mouse has rested over the cell for 8 timer
// ticks and fades back in after the mouse has left, a step of 7/255 per tick.
struct CoverFade
{
    static constexpr int ticksPerSecond = 250;
    static constexpr float alphaStep = 0.026666667f;
    static constexpr int stillTicksBeforeFading = 7;

    struct Step
    {
        float alpha;
        bool stopTimer;
    };

    // One timer tick, with the mouse position relative to the cell and the cover's alpha.
    Step tick (juce::Point<int> mouse, bool mouseOverCell, float alpha);

    juce::Point<int> lastMousePosition;
    bool fading = false;
    int stillTicks = 0;
};

// The alpha a component keeps for a value: it stores 1/255 steps.
float quantisedAlpha (float alpha);

// The grid: every rebuild offers the add-function cell below 8 mappings; adding and removing use
// the node's limit, 6 under YUVOFRONT and 8 otherwise.
constexpr int addCellLimitOnRebuild = 8;
int mappingLimit (const juce::ValueTree& presetOrYuvofront);

// The grid's size for the viewport's visible area: 270-pixel pitch, at least one column and two
// rows, never lower than the area.
juce::Point<int> mappingListSize (juce::Rectangle<int> area, int cellCount);

// Where the grid puts the cell of this index in a list this wide: 260-pixel squares on that pitch, left
// to right and top to bottom from the top-left corner, at least one to a row.
juce::Rectangle<int> mappingCellBounds (int index, int listWidth);

// The indices of the cells that lie, whole or in part, between these heights of a list this wide.
juce::Range<int> mappingCellsBetween (int top, int bottom, int listWidth);

// A controller output feeds one target of a preset: the other holders of the value the mapping's
// property now has (either property, this mapping's other one included) lose it.
void releaseOutputFromOthers (const juce::ValueTree& mapping, const juce::Identifier& property,
                              juce::UndoManager* undoManager);

// The mapping a kind change puts in place of the old one: the new kind's defaults with the old
// targets, flags and curve type; a movement kind keeps the old "points" (even none) unless it comes
// from vibrato.
juce::ValueTree createKindSuccessor (const juce::ValueTree& old, bool fromVibrato);

// The vibrato string's half-length c (0.1..0.5) for a sensitivity, and back.
float vibratoHalfLength (float sensitivity);
float vibratoSensitivity (float halfLength);

// The tap circle's radius line (0.2..1 of the radius) for a sensitivity, and back.
float tapPosition (float sensitivity);
float tapSensitivity (float position);

// The click editor's steps with wrap: controller buttons 0, 1, 2 and events Click 6, Long Press 2,
// Momentary 3, Momentoggle 1. A value outside its list steps to the first entry forwards and to the
// last backwards.
std::uint8_t stepControllerButton (std::uint8_t button, int step);
std::uint8_t stepButtonEvent (std::uint8_t event, int step);

// The event's name; empty outside the list.
juce::String buttonEventName (std::uint8_t event);

// "Trigger"/"Latching" is offered for Click and Long Press only.
bool offersClickType (std::uint8_t event);
