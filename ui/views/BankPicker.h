#pragma once

#include "core/SavedTreeReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A preset-bank file as read for loading or picking: the bank, or what was wrong with the file; and the
// names read with U+FFFD in place of bytes that are not UTF-8.
struct PresetBankFile
{
    juce::ValueTree bank;
    juce::String error;
    std::vector<MendedText> mended;
};

// The one reader of bank files: an XML document whose root is a PRESET_BANK, its names mended as a saved
// session's are. Failures are logged.
PresetBankFile readPresetBankFile (const juce::File& file);

// Tells the user that a bank file could not be used.
void showPresetBankFileError (const juce::String& error);

// What appending presets to a bank did.
struct PresetAppendResult
{
    int added = 0;
    int leftOut = 0;
    bool destinationGone = false;
};

// Appends deep copies of the presets that still have a parent to the bank, without undo; their ids
// are kept. Only what fits into a controller's bank is appended, and nothing into a bank that has
// left the model.
PresetAppendResult appendPresetCopies (juce::ValueTree destination,
                                       const juce::Array<juce::ValueTree>& presets);

// The label of a picker row: "2. " and the preset's name, "Preset" when it has none.
juce::String pickerRowText (const juce::ValueTree& preset);

// A row of the picker bound to one node; it neither listens nor writes.
class ValueTreeItem_Window : public juce::TreeViewItem
{
public:
    explicit ValueTreeItem_Window (juce::ValueTree node);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return 25; }
    void paintItem (juce::Graphics&, int width, int height) override;
    juce::var getDragSourceDescription() override;

    virtual juce::String getDisplayName() const;
    virtual void paint (juce::Graphics&, int, int) {}

    const juce::ValueTree node;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeItem_Window)
};

class PresetBank_Window : public ValueTreeItem_Window, public juce::ChangeBroadcaster
{
public:
    using ValueTreeItem_Window::ValueTreeItem_Window;

    bool canBeSelected() const override { return false; }
    void paint (juce::Graphics&, int width, int height) override;
};

// A preset row: ticked (selected) from the start; only a click changes the tick.
class Preset_Window : public ValueTreeItem_Window
{
public:
    explicit Preset_Window (juce::ValueTree node);

    void itemClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    void paint (juce::Graphics&, int width, int height) override;
};

class Mapping_Window : public ValueTreeItem_Window
{
public:
    using ValueTreeItem_Window::ValueTreeItem_Window;

    bool mightContainSubItems() override { return false; }
    bool canBeSelected() const override { return false; }
    void paint (juce::Graphics&, int width, int height) override;
};

// The picker's content: the presets of a file with their mappings, "OK" appends the ticked ones to
// the destination bank.
class PresetTreeView_Window : public juce::Component, public juce::DragAndDropContainer
{
public:
    PresetTreeView_Window (juce::ValueTree bank, juce::ValueTree destination);
    ~PresetTreeView_Window() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // Appends the ticked presets and tells the user what did not fit or could not be added.
    void addSelectedPresets();

    juce::TreeView& getTreeView() noexcept { return treeView; }
    // The default button: Return in the picker appends the ticked presets.
    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    void closeDialog();

    juce::ValueTree bank;
    juce::ValueTree destination;
    PresetBank_Window rootItem;
    juce::TreeView treeView{juce::String()};
    juce::TextButton okButton{"OK"};
    juce::TextButton cancelButton{"Cancel"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeView_Window)
};

// Opens the picker for a bank file, modal and asynchronous; returns at once. A file that is not a
// preset bank opens no picker: the user is told instead. Returns whether the picker opened.
bool showBankPicker (const juce::File& file, juce::ValueTree destination);
