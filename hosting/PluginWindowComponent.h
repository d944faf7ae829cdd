#pragma once

#include "hosting/PluginWindow.h"

// The content of a plug-in window: a strip of mapping buttons above the plug-in's editor. The buttons
// follow the preset tree; a click arms its mapping and disarms every other child of the preset.
class PluginWindow::WindowComponent : public juce::Component,
                                      public juce::ValueTree::Listener,
                                      public juce::ComponentListener
{
public:
    // Only the mapping buttons use it; the component keeps the inherited look.
    class CustomLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;
    };

    static constexpr int buttonStripHeight = 30;
    static constexpr int minimumWidth = 800;

    WindowComponent (juce::AudioProcessorEditor* editorToShow, const juce::ValueTree& presetToShow);
    ~WindowComponent() override;

    // The arm step of a button's click: the first child of the preset whose "id" equals mappingId takes
    // isArmed as its "speed_mapping", every other child of the preset false. No child, no change.
    static void armMapping (const juce::ValueTree& preset, const juce::var& mappingId, bool isArmed);

    juce::Button* findMappingButton (const juce::ValueTree& mapping) const;
    const juce::OwnedArray<juce::Button>& getMappingButtons() const { return mappingButtons; }
    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }

    void paint (juce::Graphics&) override {}
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

private:
    juce::Button* createMappingButton (const juce::ValueTree& mapping);
    void addMappingButton (const juce::ValueTree& mapping);

    CustomLookAndFeel lookAndFeel;
    juce::OwnedArray<juce::Button> mappingButtons;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::ValueTree preset;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WindowComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowComponent)
};
