#pragma once

#include "processor/CommandMessages.h"
#include "ui/views/HeaderLookAndFeel.h"
#include "ui/views/HeaderRules.h"
#include "ui/views/MidiStuff.h"
#include "ui/widgets/ExtendedComboBox.h"
#include "ui/widgets/RenamingLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The bar above the mapping grid for one node: its number and name, and its preset-level settings
// (plug-in, open and activate by default, relative or absolute movements, MIDI program, reset). The
// main view builds a new one for every node it shows. Edits go into the node with undo; the plug-in
// commands go to the processor of the main view that holds the header.
class HeaderView : public juce::Component, private juce::ValueTree::Listener
{
public:
    using AddPlugin = ::AddPlugin;
    using ShowPluginWindow = ::ShowPluginWindow;

    HeaderView (juce::ValueTree node, juce::UndoManager& undoManager,
                const juce::KnownPluginList& knownPlugins);
    ~HeaderView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::ComboBox& getPluginChooser() noexcept { return pluginChooser; }
    MidiStuff& getMidiControl() noexcept { return midiControl; }
    juce::TextButton& getMovementModeButton() noexcept { return movementModeButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::DrawableButton& getPluginWindowButton() noexcept { return pluginWindowButton; }
    juce::DrawableButton& getOpenByDefaultButton() noexcept { return openByDefaultButton; }
    juce::DrawableButton& getActivateByDefaultButton() noexcept { return activateByDefaultButton; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    void fillPluginChooser (const juce::KnownPluginList& knownPlugins);
    void pluginChosen();
    void showToggles();
    juce::Rectangle<int> getBand() const;
    int getNumberWidth() const;
    void postToProcessor (std::unique_ptr<juce::Message> message);

    juce::ValueTree node;
    juce::UndoManager& undoManager;
    const HeaderControls controls;
    HeaderLookAndFeel lookAndFeel;
    juce::Label numberLabel;
    RenamingLabel nameLabel;
    ExtendedComboBox pluginChooser;
    MidiStuff midiControl;
    juce::TextButton movementModeButton;
    juce::TextButton resetButton{"Reset to default"};
    juce::DrawableButton pluginWindowButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton openByDefaultButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton activateByDefaultButton{juce::String(),
                                                 juce::DrawableButton::ImageOnButtonBackground};

    // Where the number and the name stand, as the last layout put them.
    juce::Rectangle<int> nameRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderView)
};
