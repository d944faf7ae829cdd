#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"
#include "ui/views/DeviceTreeView.h"
#include "ui/views/PresetTreeView.h"
#include "ui/widgets/RenamingLabel.h"

#include <functional>

// The left column of the main view: controller slots, the shown bank's name with new, load and save,
// and the presets of that bank. It follows the current preset to its bank.
class SidebarView : public juce::Component, private juce::ComponentListener
{
public:
    using LoadNewPresetBank = ::LoadNewPresetBank;
    using ShowSaveFileDialog = ::ShowSaveFileDialog;

    SidebarView (juce::ValueTree bank, juce::ValueTree devices, juce::UndoManager& undoManager,
                 juce::MessageListener& processor, bool collapsed);
    ~SidebarView() override;

    class NewPresetLookAndFeel : public KestrovaLookAndFeel
    {
    public:
        NewPresetLookAndFeel();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override
        {
        }
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    // Called after every change of the current preset, with the bank being edited (the preset's, or a
    // controller's bank that has no current preset).
    void showPreset (const juce::ValueTree& preset, const juce::ValueTree& bank);

    void paint (juce::Graphics&) override;
    void resized() override;

    // The load menu and its file choosers are modal; tests put their own answers here. The menu
    // gives 1 "Load new", 2 "Add to bank" or 0; a chooser gives the chosen file or none.
    static std::function<int()> showLoadMenu;
    static std::function<juce::File (const juce::String& title)> chooseBankFile;

    // What the load menu's item does. It is given everything before the menu runs and touches no
    // view: the main view may have been rebuilt while the menu and chooser were open.
    static void loadBank (int item, juce::MessageListener& processor, juce::ValueTree destination);

    DeviceTreeView& getDeviceTree() noexcept { return deviceTree; }
    PresetTreeView& getPresetTree() noexcept { return *presetTree; }
    juce::Label& getBankName() noexcept { return bankName; }
    juce::TextButton& getNewPresetButton() noexcept { return newPresetButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void addPreset();

    juce::UndoManager& undoManager;
    DeviceTreeView deviceTree;
    RenamingLabel bankName;
    std::unique_ptr<PresetTreeView> presetTree;
    NewPresetLookAndFeel newPresetLookAndFeel;
    juce::TextButton newPresetButton{"+"};
    juce::DrawableButton saveButton{juce::String(), juce::DrawableButton::ImageStretched};
    juce::DrawableButton loadButton{juce::String(), juce::DrawableButton::ImageStretched};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarView)
};
