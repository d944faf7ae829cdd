#pragma once

#include "ui/mappings/AuxMidiSelection.h"
#include "ui/mappings/ButtonRowLookAndFeel.h"
#include "ui/mappings/InputSelection.h"
#include "ui/mappings/KeyCommand.h"
#include "ui/mappings/YuvofrontOutput.h"
#include "ui/widgets/ExtendedComboBox.h"
#include "ui/widgets/RenamingLabel.h"

#include <initializer_list>
#include <optional>

// The frame every mapping editor shares: kind selector, delete, plug-in parameter or name, controller
// slot, direction icon, curve-view toggle, mute, solo and the MIDI, key and controller-output targets.
// A derived editor listens to the mapping itself (with this listener), forwards property changes to
// handleCommonPropertyChange, and places the controls in its resized.
class ViewBase : public juce::Component, public juce::ValueTree::Listener
{
public:
    // No parameter names means no hosted plug-in: the mapping is named with a label instead.
    ViewBase (juce::ValueTree mapping, juce::UndoManager& undoManager,
              const std::optional<juce::StringArray>& parameterNames);
    ~ViewBase() override;

    void paint (juce::Graphics&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    const juce::ValueTree& getMapping() const noexcept { return mapping; }
    bool isInStandaloneBank() const;

    // Fades the editor; each editor also turns off its own value controls.
    virtual void setDimmed (bool dim);

protected:
    void handleCommonPropertyChange (juce::ValueTree& tree, const juce::Identifier& property);
    // The frame's share of an editor's reaction to its mapping: the common properties, and mute
    // (dimming and the "M" toggle). True when the property was one of these.
    bool handleFrameProperty (juce::ValueTree& tree, const juce::Identifier& property);

    // Places the kind column, controller button, name or parameter box and delete button as every
    // editor has them, and returns the area left for the editor's own controls.
    juce::Rectangle<int> layoutSharedControls();
    // A row of small square buttons along the bottom of the area, the last one rightmost; returns
    // the row's free left part.
    juce::Rectangle<int> layoutButtonRow (juce::Rectangle<int>& area,
                                          std::initializer_list<juce::Component*> buttons);
    void updateDirectionRotation (juce::Component& icon);

    juce::ValueTree mapping;
    juce::ValueTree devices;
    juce::UndoManager& undoManager;
    ButtonRowLookAndFeel rowLookAndFeel;
    InputSelection kindSelector;
    juce::DrawableButton deleteButton{juce::String(), juce::DrawableButton::ImageFitted};
    ExtendedComboBox parameterBox;
    RenamingLabel nameLabel;
    juce::DrawableButton yuvoButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton directionButton{juce::String(), juce::DrawableButton::ImageFitted};
    juce::DrawableButton curveViewButton{juce::String(), juce::DrawableButton::ImageFitted};
    juce::TextButton muteButton{"M"};
    juce::TextButton soloButton{"S"};
    AuxMidiSelection midiSelection;
    KeyCommand keyCommand;
    YuvofrontOutput yuvofrontOutput;

private:
    void initDeleteButton();
    void initYuvoSelection (const juce::ValueTree& devicesNode);
    void initPluginParams (const std::optional<juce::StringArray>& parameterNames);
    void updateYuvoButtonImages (int slot);

    // The undo manager refuses new actions while it undoes or redoes, and an editor may be built or
    // react inside an undo; its own writes then wait for the user.
    bool mayWriteWithUndo() const { return !undoManager.isPerformingUndoRedo(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewBase)
};
