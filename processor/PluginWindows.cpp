#include "processor/PluginWindows.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "hosting/PluginWindow.h"
#include "processor/KestrovaAudioProcessor.h"

PluginWindows::PluginWindows (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void PluginWindows::createWindow (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (owner.program.getServices().createPluginWindow != nullptr)
        if (auto window = owner.program.getServices().createPluginWindow (preset, std::move (node)))
            owner.plugins.getWindows().add (window.release());
}

void PluginWindows::deleteWindow (const juce::AudioProcessorGraph::Node* node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = owner.plugins.getWindows().size(); --i >= 0;)
        if (owner.plugins.getWindows()[i]->node.get() == node)
            owner.plugins.getWindows().remove (i);
}

void PluginWindows::selectPluginWindow (const juce::ValueTree& preset, bool bringToFront)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto node = owner.getNodeForPreset (preset);
    if (node == nullptr)
        return;

    for (auto* window : owner.plugins.getWindows())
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
    for (auto* window : owner.plugins.getWindows())
        window->setVisible (false);
}

void PluginWindows::showCurrent()
{
    const auto preset = owner.getCurrentPreset();
    selectPluginWindow (preset, true);
    logPageView (preset);
}

void PluginWindows::showCurrentIfOpenByDefault (bool bringToFront)
{
    const auto preset = owner.getCurrentPreset();
    if (!model::Preset (preset).openByDefault())
        return;
    selectPluginWindow (preset, bringToFront);
    logPageView (preset);
}

void PluginWindows::logPageView (const juce::ValueTree& preset)
{
    owner.logAnalyticsEvent (
        IDs::page_view.toString(),
        {{"page", "plugin_window"}, {"label", preset.getChildWithName (IDs::PLUGIN)[IDs::name].toString()}},
        0);
}
