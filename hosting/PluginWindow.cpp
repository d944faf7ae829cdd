#include "hosting/PluginWindow.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "hosting/KeyForwarding.h"
#include "hosting/PluginWindowComponent.h"
#include "hosting/ProgramAudioProcessorEditor.h"

PluginWindow::PluginWindow (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr nodeToShow,
                            Type windowType, bool addToDesktop)
    : juce::DocumentWindow (
          nodeToShow->getProcessor()->getName(),
          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
    , node (std::move (nodeToShow))
    , type (windowType)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Set up off the desktop: on it, the title bar and resizable switches below recreate the native
    // window and bring it to the front, which maps it however hidden the window believes itself.
    setUsingNativeTitleBar (true);
    setSize (400, 300);

    if (const auto plugin = preset.getChildWithName (IDs::PLUGIN); plugin.hasProperty (IDs::name))
        setName (plugin[IDs::name].toString());

    setContentOwned (new WindowComponent (createProcessorEditor (*node->getProcessor(), type), preset), true);
    setResizable (false, false);

    auto& random = juce::Random::getSystemRandom();
    setTopLeftPosition ((int) node->properties.getWithDefault (getLastXProperty(), random.nextInt (500)),
                        (int) node->properties.getWithDefault (getLastYProperty(), random.nextInt (500)));

    if (addToDesktop)
        juce::DocumentWindow::addToDesktop();
}

PluginWindow::~PluginWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    clearContentComponent();
}

juce::String PluginWindow::getTypeName (Type type)
{
    switch (type)
    {
        case Type::normal:
            return "Normal";
        case Type::generic:
            return "Generic";
        case Type::programs:
            return "Programs";
        case Type::io:
            return "IO";
    }
    return {};
}

juce::AudioProcessorEditor* PluginWindow::createProcessorEditor (juce::AudioProcessor& processor, Type type)
{
    switch (type)
    {
        case Type::normal:
            if (auto* editor = processor.createEditorIfNeeded())
                return editor;
            return new juce::GenericAudioProcessorEditor (processor);
        case Type::generic:
            return new juce::GenericAudioProcessorEditor (processor);
        case Type::programs:
            return new ProgramAudioProcessorEditor (processor);
        case Type::io:
            break;
    }
    return nullptr;
}

PluginWindow::WindowComponent* PluginWindow::getWindowComponent() const
{
    return dynamic_cast<WindowComponent*> (getContentComponent());
}

juce::Identifier PluginWindow::getLastXProperty() const
{
    return "uiLastX_" + getTypeName (type);
}

juce::Identifier PluginWindow::getLastYProperty() const
{
    return "uiLastY_" + getTypeName (type);
}

void PluginWindow::moved()
{
    node->properties.set (getLastXProperty(), getX());
    node->properties.set (getLastYProperty(), getY());
}

void PluginWindow::closeButtonPressed()
{
    setVisible (false);
}

KeyForwardingTarget* PluginWindow::keyForwardingTarget() const
{
    // Keys that reach the content go on from there.
    if (auto* content = getContentComponent(); content != nullptr && content->hasKeyboardFocus (true))
        return nullptr;
    return KeyForwardingTarget::findMainWindowTarget();
}

bool PluginWindow::keyPressed (const juce::KeyPress& key)
{
    auto* target = keyForwardingTarget();
    return target != nullptr && target->forwardedKeyPressed (key);
}

bool PluginWindow::keyStateChanged (bool isKeyDown)
{
    auto* target = keyForwardingTarget();
    return target != nullptr && target->forwardedKeyStateChanged (isKeyDown);
}
