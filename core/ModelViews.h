#pragma once

#include "core/BezierPoints.h"
#include "core/YuvoRecords.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>

// Read-only views over the nodes of the model, so that the processor and the editors read a node the
// same way. Each property is read in one place, through the checked readers: a node may come from a
// bank file, a saved state or a controller, and hold anything. A view holds its node (a cheap handle)
// and reads it at each call, so it never shows a stale value; reads and the node run on the message
// thread. An invalid node reads as a node without properties.
namespace model
{
// The root KESTROVA.
class Root
{
public:
    explicit Root (juce::ValueTree rootNode)
        : node (std::move (rootNode))
    {
    }

    bool sidebarVisible() const;
    bool bluetoothOverlayVisible() const;
    bool analyticsEnabled() const;
    // The adapter's last reported status (0 disabled, 1 powered off, 2 powered on); nothing before the
    // first report. A status that is no integer reads 0.
    std::optional<int> bluetoothStatus() const;
    bool hasVirtualMidiDriver() const;

private:
    juce::ValueTree node;
};

// A preset's page: a PRESET of a bank, a controller's STANDALONE preset or its YUVOFRONT.
class Preset
{
public:
    explicit Preset (juce::ValueTree presetNode)
        : node (std::move (presetNode))
    {
    }

    juce::String id() const;
    bool activeByDefault() const;
    bool openByDefault() const;
    bool accumulativeMovements() const;
    bool mappingsVisibleInSidebar() const;
    // A controller's STANDALONE preset keeps its own; nothing when it has none.
    std::optional<float> tapSensitivity() const;
    // The MIDI channel the preset's "aux_midi" messages use, 0 to 15; nothing when it is missing or
    // out of that range (a channel outside it would change a message's kind).
    std::optional<int> midiChannel() const;
    // The PLUGIN child; an invalid tree when the preset has none.
    juce::ValueTree plugin() const;

private:
    juce::ValueTree node;
};

// A preset's PLUGIN.
class Plugin
{
public:
    explicit Plugin (juce::ValueTree pluginNode)
        : node (std::move (pluginNode))
    {
    }

    // The known-plug-in identifier it was made from.
    juce::String identifier() const;
    juce::String name() const;
    juce::String version() const;
    // Whether a state waits to be given to the plug-in when it is made; without one it keeps its own
    // defaults.
    bool hasSavedState() const;
    // That state; nothing when there is none or its text is damaged.
    std::optional<juce::MemoryBlock> savedState() const;

private:
    juce::ValueTree node;
};

// A MAPPING of a preset.
class Mapping
{
public:
    explicit Mapping (juce::ValueTree mappingNode)
        : node (std::move (mappingNode))
    {
    }

    // The movement or button it follows (MappingType); 0 when it is no integer.
    int type() const;
    std::uint8_t curveType() const;
    int clickType() const;
    // The index of the plug-in parameter it moves; nothing when it has none, or when it is negative or
    // no integer.
    std::optional<int> parameterIndex() const;
    juce::String parameterName() const;
    // The index of the controller slot it listens to.
    int controllerSlot() const;
    int yuvofrontOutputId() const;
    int tapVelocityOutputId() const;
    // The value the mapping last received, for the editors to draw; 0 before any.
    float displayValue() const;
    double centerValue() const;
    float sensitivity() const;
    // Nothing when the mapping keeps none of its own.
    std::optional<float> tapSensitivity() const;
    bool mute() const;
    bool solo() const;
    bool curveViewVisible() const;
    bool isMidiLearning() const;
    // Whether it waits for the user to move a plug-in parameter, to take that one.
    bool isParameterLearning() const;
    BezierPoints points() const;
    Yuvo::ButtonEvent buttonEvent() const;
    Yuvo::AuxMidi auxMidi() const;
    // The key command's description; nothing when it sends none.
    std::optional<juce::String> keyCommand() const;

private:
    juce::ValueTree node;
};

// A slot of DEVICES: a connected controller (YUVO) or an EMPTY_SLOT.
class Controller
{
public:
    explicit Controller (juce::ValueTree controllerNode)
        : node (std::move (controllerNode))
    {
    }

    juce::String address() const;
    bool selected() const;
    bool active() const;
    bool settingsVisible() const;
    bool isSendingSlots() const;
    // 0 for the left hand, 1 for the right.
    int orientation() const;
    // Nothing when the controller has none set.
    std::optional<float> tapSensitivity() const;
    // What the user edits on the controller (STANDALONE or YUVOFRONT); empty for the program's bank.
    juce::String editing() const;

private:
    juce::ValueTree node;
};

// A BUTTON of a controller.
class Button
{
public:
    explicit Button (juce::ValueTree buttonNode)
        : node (std::move (buttonNode))
    {
    }

    int id() const;
    bool isMomentary() const;
    // The command of a click and of a hold; nothing when none is set.
    std::optional<int> click() const;
    std::optional<int> hold() const;

private:
    juce::ValueTree node;
};

// An entry of BLUETOOTH_DEVICES, the devices seen.
class BluetoothDevice
{
public:
    explicit BluetoothDevice (juce::ValueTree deviceNode)
        : node (std::move (deviceNode))
    {
    }

    juce::String address() const;
    juce::String name() const;
    bool autoconnect() const;
    bool isConnected() const;
    bool isAvailable() const;
    // The millisecond counter when it was last heard from; unsigned, so that ages stay right across
    // the counter's wrap.
    std::uint32_t lastSeen() const;

private:
    juce::ValueTree node;
};
} // namespace model
