#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KeyForwardingTarget;

// The window of one plug-in node: the plug-in's editor below a strip with one button per mapping of
// the preset that plays it. A button arms its mapping for assignment by touch. The processor makes,
// shows, hides and deletes the windows; closing one only hides it.
class PluginWindow : public juce::DocumentWindow
{
public:
    enum class Type
    {
        normal = 0,
        generic,
        programs,
        io
    };

    class WindowComponent;
    class ProgramAudioProcessorEditor;

    // Not made visible: the processor shows the window when its preset asks for it.
    PluginWindow (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node, Type type,
                  bool addToDesktop);
    ~PluginWindow() override;

    static juce::String getTypeName (Type type);
    static juce::AudioProcessorEditor* createProcessorEditor (juce::AudioProcessor& processor, Type type);

    float getDesktopScaleFactor() const override { return 1.0f; }
    void moved() override;
    void closeButtonPressed() override;
    // With the window itself focused, its content never hears the keys: they go on to the main window
    // from here, as the content passes on those its editor leaves.
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

    WindowComponent* getWindowComponent() const;

    const juce::AudioProcessorGraph::Node::Ptr node;
    const Type type;

private:
    juce::Identifier getLastXProperty() const;
    KeyForwardingTarget* keyForwardingTarget() const;
    juce::Identifier getLastYProperty() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
