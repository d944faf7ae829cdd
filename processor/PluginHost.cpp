#include "processor/PluginHost.h"

void PluginHost::setIONodes (NodePtr audioInput, NodePtr audioOutput, NodePtr midiInput)
{
    audioInputNode = std::move (audioInput);
    audioOutputNode = std::move (audioOutput);
    midiInputNode = std::move (midiInput);
}

void PluginHost::clearIONodes()
{
    audioInputNode = audioOutputNode = midiInputNode = nullptr;
}
