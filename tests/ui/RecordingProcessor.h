#pragma once

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "processor/CommandMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands for the processor as the views' message receiver: notes every command posted to it.
struct RecordingProcessor : juce::MessageListener
{
    void handleMessage (const juce::Message& message) override
    {
        if (const auto* identify = dynamic_cast<const IdentifyYuvo*> (&message))
            posted.add ("identify " + identify->address);
        else if (const auto* recenter = dynamic_cast<const RecenterYuvo*> (&message))
            posted.add ("recenter " + recenter->address);
        else if (const auto* load = dynamic_cast<const LoadNewPresetBank*> (&message))
            posted.add ("load " + load->bank.getType().toString() + " from " + load->file.getFileName() +
                        (load->mended.empty()
                             ? juce::String()
                             : ", " + juce::String ((int) load->mended.size()) + " texts mended"));
        else if (dynamic_cast<const ShowSaveFileDialog*> (&message) != nullptr)
            posted.add ("save");
        else
            posted.add ("other");
    }

    juce::StringArray posted;
};

// A controller as its connection builds it and the processor moves it into a slot.
inline juce::ValueTree makeControllerNode (const juce::String& address, const juce::String& name)
{
    juce::ValueTree yuvo (IDs::YUVO, {{IDs::address, address},
                                      {IDs::name, name},
                                      {IDs::battery_level, 87.0},
                                      {IDs::orientation, 1},
                                      {IDs::active, true}});
    const int commands[3][2] = {{2, 5}, {6, 3}, {1, 0}};
    for (auto id = 0; id < 3; ++id)
    {
        juce::ValueTree button (IDs::BUTTON, {{IDs::id, id}, {IDs::click, commands[id][0]}});
        if (commands[id][1] != 0)
            button.setProperty (IDs::hold, commands[id][1], nullptr);
        yuvo.appendChild (button, nullptr);
    }
    yuvo.appendChild (juce::ValueTree (IDs::PRESET_BANK, {{IDs::name, "Standalone preset bank"}}), nullptr);
    yuvo.appendChild (juce::ValueTree (IDs::YUVOFRONT), nullptr);
    return yuvo;
}
