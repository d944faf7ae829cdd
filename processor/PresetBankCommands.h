#pragma once

#include "core/SavedTreeReader.h"
#include "processor/BankLoadingMark.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class PresetGraph;
class ProcessorModel;
class ProcessorSettings;

// A PRESET_BANK "New Preset Bank" holding one preset "Preset", which is selected.
juce::ValueTree createPresetBankTree();

// The bank commands of the menu and the keyboard: a new bank, replacing the current bank after the
// user confirms, and saving the current bank to its file. Message thread.
class PresetBankCommands
{
public:
    // findEditor: the window alerts are shown over; none while it is closed.
    PresetBankCommands (ProcessorModel& model, ProcessorSettings& settings, PresetGraph& graph,
                        std::function<juce::Component*()> findEditor);

    // Asks for confirmation (non-blocking); on "Ok" the new bank takes the current bank's place, and
    // the file it came from becomes the one "Save" writes, and then `replaced` runs. A bank from no file (a
    // new one, the default one) makes the next "Save" ask for a file, so that it never writes over the
    // file of the bank it replaced.
    void confirmReplacePresetBank (juce::ValueTree newBank, const juce::String& title,
                                   const juce::File& sourceFile = {}, std::function<void()> replaced = {});

    // A bank from a file, to replace the current bank once the user confirms ("Load a Preset Bank"). A
    // tree that is not a bank is refused with an alert; a bank without presets gets an empty one, and
    // presets without an id get one, before the user is asked. Names read with U+FFFD in place of bytes
    // that are not UTF-8 (`mended`) are told once the bank is loaded, and "Save" then asks for a file, so
    // that the file keeps the bytes the names had.
    void loadPresetBank (juce::ValueTree bank, const juce::File& sourceFile,
                         const std::vector<MendedText>& mended = {});

    // Writes the current bank, with the plug-ins' states, to the file through a temporary file. False
    // when the file could not be written; the target then keeps its old content.
    bool saveBankToFile (const juce::File& file);

    // Saves to the last file written, or asks for one ("Save the session") when there is none.
    void saveCurrentPresetBank();
    // Asks for a file, proposing the bank's name with ".xml", and writes the bank under the name chosen,
    // with ".xml" added unless it ends so; a file that name stands for, other than the one chosen, is
    // replaced only once the user agrees.
    void saveCurrentPresetBankAs();

    // The file the user chose to save to, none when cancelled (modal). Replaceable, so that tests choose
    // without a dialog.
    std::function<juce::File (const juce::File& proposal)> chooseFileToSave;
    // Whether the user agrees to replace the existing file (modal). Replaceable like the chooser.
    std::function<bool (const juce::File& file)> confirmOverwrite;

private:
    // The file "Save" writes to without asking; none makes it ask.
    void setSaveFile (const juce::File& file);
    void replaceCurrentBank (juce::ValueTree newBank);

    ProcessorModel& model;
    ProcessorSettings& settings;
    PresetGraph& graph;
    std::function<juce::Component*()> findEditor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBankCommands)
    JUCE_DECLARE_NON_COPYABLE (PresetBankCommands)
};
