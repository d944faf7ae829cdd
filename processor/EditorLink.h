#pragma once

#include "processor/SetAsideReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

class ProcessorModel;

// What the editor and its views ask of the processor. Message thread.
class EditorLink
{
public:
    virtual ~EditorLink() = default;

    // The state tree, its undo manager and the current preset and bank.
    virtual ProcessorModel& getModel() = 0;
    virtual juce::KnownPluginList& getKnownPlugins() = 0;
    // Rings when plug-in nodes or parameter bindings change.
    virtual juce::ChangeBroadcaster& getChanges() = 0;
    // Where the views post their command messages.
    virtual juce::MessageListener& getCommandTarget() = 0;
    // The names of the current preset's plug-in parameters, in parameter order; none without a
    // hosted plug-in.
    virtual std::optional<juce::StringArray> getPluginParameterNames() const = 0;
    // The start-up warnings, each given once.
    virtual std::vector<StartUpNotice> takeStartUpNotices() = 0;
};
