#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

class ControllerConnections;
class PluginWindows;
class PresetBankCommands;
class ProcessorModel;

// The command messages the views post to the processor: the plug-in of the current preset, and
// loading and saving preset banks.
class CommandBus
{
public:
    // changes: rung when the current preset is left without a plug-in.
    CommandBus (ProcessorModel& model, const juce::KnownPluginList& knownPlugins, PluginWindows& windows,
                ControllerConnections& connections, PresetBankCommands& banks,
                juce::ChangeBroadcaster& changes);

    // False when the message is not one of these commands.
    bool handleMessage (const juce::Message& message);

private:
    void replaceCurrentPlugin (int menuItemId);

    ProcessorModel& model;
    const juce::KnownPluginList& knownPlugins;
    PluginWindows& windows;
    ControllerConnections& connections;
    PresetBankCommands& banks;
    juce::ChangeBroadcaster& changes;
};
