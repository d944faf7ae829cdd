#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

class ControllerConnections;
class GesturePayloads;
class PluginCatalogue;
class PluginHost;
class PluginWindows;
class PresetGraph;
class PresetSwitcher;
class ProcessorModel;
class ProcessorView;
class UsageLog;

// Keeps the model consistent as it changes: the processor's tree callbacks and command messages,
// preset stepping and selection, the fix-ups of presets that arrive, and re-channelling a preset's
// "aux_midi" when its MIDI channel changes.
class ModelController
{
public:
    // What the model's changes ask of the one that holds it.
    class Host
    {
    public:
        virtual ~Host() = default;

        // Has the window show the model afresh once the changes under way are done.
        virtual void requestViewReset() = 0;
        // The window open now; none while it is closed.
        virtual ProcessorView* findView() = 0;
    };

    ModelController (ProcessorModel& model, const PluginHost& plugins, PresetGraph& graph,
                     const PluginCatalogue& catalogue, PluginWindows& windows, PresetSwitcher& switcher,
                     GesturePayloads& gestures, ControllerConnections& connections, UsageLog& usage,
                     Host& host);

    // Appends the found controllers (kept across a restore) and two empty controller slots.
    void addDeviceLists (juce::ValueTree availableDevices);

    // The per-preset repairs of restored, loaded and new presets: duplicate ids, old synthesizer.
    void fixupPreset (juce::ValueTree preset);

    void setDefaultActiveState() const;

    void handleMessage (const juce::Message& message);
    void propertyChanged (juce::ValueTree& tree, const juce::Identifier& property);
    void childAdded (juce::ValueTree& parent, juce::ValueTree& child);
    void childRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index);
    void childOrderChanged (juce::ValueTree& parent);

private:
    void recordChange (const juce::Identifier& identifier);
    int getSteppedPresetIndex (const juce::ValueTree& bank, int direction) const;
    void rechannelAuxMidi (const juce::ValueTree& preset);

    ProcessorModel& model;
    const PluginHost& plugins;
    PresetGraph& graph;
    const PluginCatalogue& catalogue;
    PluginWindows& windows;
    PresetSwitcher& switcher;
    GesturePayloads& gestures;
    ControllerConnections& connections;
    UsageLog& usage;
    Host& host;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModelController)
};
