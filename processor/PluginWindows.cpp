#include "processor/PluginWindows.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "hosting/PluginWindow.h"
#include "processor/PluginHost.h"
#include "processor/PresetNodes.h"
#include "processor/ProcessorModel.h"
#include "processor/UsageLog.h"

PluginWindows::PluginWindows (PluginHost& plugins, const PresetNodes& presetNodes,
                              const ProcessorModel& processorModel, UsageLog& usageLog,
                              WindowFactory windowFactory)
    : windows (plugins.getWindows())
    , nodes (presetNodes)
    , model (processorModel)
    , usage (usageLog)
    , createPluginWindow (std::move (windowFactory))
{
}

void PluginWindows::createWindow (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (createPluginWindow != nullptr)
        if (auto window = createPluginWindow (preset, std::move (node)))
            windows.add (window.release());
}

void PluginWindows::deleteWindow (const juce::AudioProcessorGraph::Node* node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = windows.size(); --i >= 0;)
        if (windows[i]->node.get() == node)
            windows.remove (i);
}

void PluginWindows::selectPluginWindow (const juce::ValueTree& preset, bool bringToFront)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto node = nodes.getNodeForPreset (preset);
    if (node == nullptr)
        return;

    for (auto* window : windows)
    {
        const auto showsNode = window->node == node;
        if (showsNode && window->isVisible())
            window->toFront (true);
        if (showsNode && !window->isOnDesktop())
            window->addToDesktop();
        window->setVisible (showsNode);
    }

    if (!bringToFront && juce::TopLevelWindow::getNumTopLevelWindows() > 0)
        if (auto* mainWindow = juce::TopLevelWindow::getTopLevelWindow (0); mainWindow->isVisible())
            mainWindow->toFront (true);
}

void PluginWindows::hideAll()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto* window : windows)
        window->setVisible (false);
}

void PluginWindows::showCurrent()
{
    const auto preset = model.getCurrentPreset();
    selectPluginWindow (preset, true);
    logPageView (preset);
}

void PluginWindows::showCurrentIfOpenByDefault (bool bringToFront)
{
    const auto preset = model.getCurrentPreset();
    if (!model::Preset (preset).openByDefault())
        return;
    selectPluginWindow (preset, bringToFront);
    logPageView (preset);
}

void PluginWindows::logPageView (const juce::ValueTree& preset)
{
    usage.logEvent (
        IDs::page_view.toString(),
        {{"page", "plugin_window"}, {"label", preset.getChildWithName (IDs::PLUGIN)[IDs::name].toString()}},
        0);
}
