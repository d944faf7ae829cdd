#include "hosting/PluginWindowComponent.h"

#include "core/IdentifiersModel.h"
#include "core/SharedTables.h"
#include "hosting/KeyForwarding.h"

namespace
{
const juce::Colour armedColour{0xffb07655};
const juce::Colour hoverColour{0xff40403f};
const juce::Colour idleColour{0xff333333};
constexpr int iconZoneWidth = 30;

std::unique_ptr<juce::Drawable> createMappingIcon (const juce::var& type)
{
    const auto icon = mappingTypeIcons.find ((int) type);
    if (type.isVoid() || icon == mappingTypeIcons.end())
        return nullptr;
    if (const auto xml = juce::parseXML (juce::String::fromUTF8 (icon->second)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

bool isMappingBelow (const juce::ValueTree& node, const juce::ValueTree& preset)
{
    return node.hasType (IDs::MAPPING) && node.isAChildOf (preset);
}
} // namespace

void PluginWindow::WindowComponent::CustomLookAndFeel::drawDrawableButton (juce::Graphics& g,
                                                                           juce::DrawableButton& button,
                                                                           bool shouldDrawButtonAsHighlighted,
                                                                           bool shouldDrawButtonAsDown)
{
    g.fillAll (button.getToggleState()         ? armedColour
               : shouldDrawButtonAsHighlighted ? hoverColour
                                               : idleColour);

    const auto textArea = button.getLocalBounds().withTrimmedLeft (iconZoneWidth);
    if (textArea.isEmpty())
        return;
    g.setColour (findColour (shouldDrawButtonAsDown ? juce::TextButton::textColourOnId
                                                    : juce::TextButton::textColourOffId));
    g.drawText (button.getButtonText(), textArea, juce::Justification::left, true);
}

PluginWindow::WindowComponent::WindowComponent (juce::AudioProcessorEditor* editorToShow,
                                                const juce::ValueTree& presetToShow)
    : editor (editorToShow)
    , preset (presetToShow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (editor != nullptr)
        addAndMakeVisible (*editor);

    for (const auto& child : preset)
        if (child.hasType (IDs::MAPPING))
            addMappingButton (child);

    preset.addListener (this);
    if (editor != nullptr)
        editor->addComponentListener (this);

    const auto editorWidth = editor != nullptr ? editor->getWidth() : 0;
    const auto editorHeight = editor != nullptr ? editor->getHeight() : 0;
    setSize (juce::jmax (editorWidth, minimumWidth), editorHeight + buttonStripHeight);
}

PluginWindow::WindowComponent::~WindowComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        editor->processor.editorBeingDeleted (editor.get());
    }
    masterReference.clear();
    preset.removeListener (this);
    preset = {};
    editor = nullptr;
    mappingButtons.clear();
}

void PluginWindow::WindowComponent::armMapping (const juce::ValueTree& preset, const juce::var& mappingId,
                                                bool isArmed)
{
    auto mapping = preset.getChildWithProperty (IDs::id, mappingId);
    if (!mapping.isValid())
        return;

    for (auto sibling : mapping.getParent())
        if (sibling != mapping)
            sibling.setProperty (IDs::speed_mapping, false, nullptr);
    mapping.setProperty (IDs::speed_mapping, isArmed, nullptr);
}

juce::Button* PluginWindow::WindowComponent::createMappingButton (const juce::ValueTree& mapping)
{
    auto* button =
        new juce::DrawableButton (mapping[IDs::parameter_name].toString(), juce::DrawableButton::ImageRaw);
    if (const auto icon = createMappingIcon (mapping[IDs::type]))
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setImages (icon.get());
    }
    button->setClickingTogglesState (true);
    button->setComponentID (mapping[IDs::id].toString());
    button->onClick = [this, button]
    { armMapping (preset, button->getComponentID(), button->getToggleState()); };
    return button;
}

void PluginWindow::WindowComponent::addMappingButton (const juce::ValueTree& mapping)
{
    addAndMakeVisible (mappingButtons.add (createMappingButton (mapping)));
}

juce::Button* PluginWindow::WindowComponent::findMappingButton (const juce::ValueTree& mapping) const
{
    const auto id = mapping[IDs::id].toString();
    for (auto* button : mappingButtons)
        if (button->getComponentID() == id)
            return button;
    return nullptr;
}

bool PluginWindow::WindowComponent::keyPressed (const juce::KeyPress& key)
{
    if (auto* target = KeyForwardingTarget::findMainWindowTarget())
        return target->forwardedKeyPressed (key);
    return false;
}

bool PluginWindow::WindowComponent::keyStateChanged (bool isKeyDown)
{
    if (auto* target = KeyForwardingTarget::findMainWindowTarget())
        return target->forwardedKeyStateChanged (isKeyDown);
    return false;
}

void PluginWindow::WindowComponent::resized()
{
    auto area = getLocalBounds();
    auto strip = area.removeFromTop (juce::jmin (buttonStripHeight, area.getHeight()));

    if (!mappingButtons.isEmpty())
    {
        const auto slotWidth =
            juce::jmin (200, (int) ((1.0f / (float) mappingButtons.size()) * (float) strip.getWidth()));
        for (auto* button : mappingButtons)
            button->setBounds (strip.removeFromLeft (juce::jmin (slotWidth, strip.getWidth())).reduced (4));
    }

    if (editor != nullptr)
        editor->setBounds (area);
}

void PluginWindow::WindowComponent::valueTreePropertyChanged (juce::ValueTree& node,
                                                              const juce::Identifier& property)
{
    // The gesture road writes the mappings' display values from the controller's thread: those
    // properties are none of ours and must not touch a component.
    if (property != IDs::parameter_name && property != IDs::speed_mapping)
        return;
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isMappingBelow (node, preset))
        return;

    auto* button = findMappingButton (node);
    if (button == nullptr)
        return;

    if (property == IDs::parameter_name)
        button->setButtonText (node[property].toString());
    else
        button->setToggleState ((bool) node[property], juce::dontSendNotification);
}

void PluginWindow::WindowComponent::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (!isMappingBelow (child, preset))
        return;
    JUCE_ASSERT_MESSAGE_THREAD
    addMappingButton (child);
    resized();
}

void PluginWindow::WindowComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child,
                                                           int)
{
    if (parent != preset || !child.hasType (IDs::MAPPING))
        return;
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* button = findMappingButton (child))
    {
        removeChildComponent (button);
        mappingButtons.removeObject (button);
    }
    resized();
}

void PluginWindow::WindowComponent::componentMovedOrResized (juce::Component& component, bool,
                                                             bool wasResized)
{
    if (&component != editor.get() || !wasResized)
        return;

    setSize (editor->getWidth(), editor->getHeight() + buttonStripHeight);
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<WindowComponent> (this)]
        {
            if (weak != nullptr)
                weak->resized();
        });
}
