#include "processor/PresetBankCommands.h"

#include "core/FileReplacement.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "processor/BankFileDialogs.h"
#include "processor/PresetBank.h"
#include "processor/PresetGraph.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorSettings.h"
#include "processor/SetAsideReport.h"

namespace
{
constexpr auto lastSaveFileKey = "lastSaveFile";

void reportSaveFailure (const juce::File& file, const juce::String& reason)
{
    logMessage ("Could not save the preset bank to {}: {}", file.getFullPathName(), reason);
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Failed",
                                            "The preset bank could not be saved to " +
                                                file.getFullPathName() + ": " + reason +
                                                ". The file keeps its previous content.");
}

// Long enough for the window to take the confirmation away and show the loading notice.
constexpr int noticeShownMs = 100;

// The file a bank is saved as: a file type the chosen name ends in (".txt") gives way to ".xml"; a dot
// that begins no file type ("gig 14.12", "set v1.2") is part of the name, which is kept whole.
juce::File bankFileFor (const juce::File& chosen)
{
    const auto type = chosen.getFileExtension().substring (1);
    if (type.equalsIgnoreCase ("xml"))
        return chosen;
    const auto isFileType =
        type.isNotEmpty() && juce::CharacterFunctions::isLetter (type[0]) &&
        type.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    return isFileType ? chosen.withFileExtension ("xml")
                      : chosen.getSiblingFile (chosen.getFileName() + ".xml");
}
} // namespace

juce::ValueTree createPresetBankTree()
{
    juce::ValueTree bank (IDs::PRESET_BANK);
    bank.setProperty (IDs::name, "New Preset Bank", nullptr);

    const auto preset = createPresetTree ("Preset");
    bank.appendChild (preset, nullptr);
    bank.setProperty (IDs::selected_id, preset[IDs::id], nullptr);
    return bank;
}

PresetBankCommands::PresetBankCommands (ProcessorModel& modelToEdit, ProcessorSettings& settingsToWrite,
                                        PresetGraph& graphToStore,
                                        std::function<juce::Component*()> editorToFind)
    : model (modelToEdit)
    , settings (settingsToWrite)
    , graph (graphToStore)
    , findEditor (std::move (editorToFind))
{
    chooseFileToSave = [] (const juce::File& proposal)
    { return BankFileDialogs::chooseFileToSave ("Save the session", proposal); };
    confirmOverwrite = [this] (const juce::File& file)
    { return BankFileDialogs::confirmReplace (file, findEditor()); };
}

void PresetBankCommands::setSaveFile (const juce::File& file)
{
    if (file == juce::File())
        settings.getFile().removeValue (lastSaveFileKey);
    else
        settings.getFile().setValue (lastSaveFileKey, file.getFullPathName());
    settings.save();
}

// The old bank's plug-ins go and the new bank's view is built in one turn of the message loop, so a
// bank slow to load is marked first and takes the current bank's place only once the window has had
// the time to say so; its plug-ins are then made a few at a time.
void PresetBankCommands::replaceCurrentBank (juce::ValueTree newBank)
{
    const juce::WeakReference<PresetBankCommands> weak (this);
    auto loading = std::make_shared<BankLoadingMark> (
        model.getState(), newBank, [weak] { return weak != nullptr && weak->graph.isLoadingBank(); });
    const auto marked = loading->isMarking();
    auto replace = [weak, newBank, loading]() mutable
    {
        if (weak == nullptr)
            return;

        auto current = weak->model.getCurrentPresetBank();
        auto parent = current.getParent();
        if (parent.isValid())
        {
            parent.removeChild (current, nullptr);
            parent.appendChild (newBank, nullptr);
        }
        loading.reset();
    };

    if (marked)
        juce::Timer::callAfterDelay (noticeShownMs, std::move (replace));
    else
        replace();
}

void PresetBankCommands::confirmReplacePresetBank (juce::ValueTree newBank, const juce::String& title,
                                                   const juce::File& sourceFile,
                                                   std::function<void()> replaced)
{
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::NoIcon)
            .withTitle (title)
            .withMessage ("This will overwrite the current preset bank. Please make sure you've "
                          "saved your progress.")
            .withButton ("Ok")
            .withButton ("Cancel")
            .withAssociatedComponent (findEditor());

    juce::AlertWindow::showAsync (options,
                                  [weak = juce::WeakReference<PresetBankCommands> (this), newBank, sourceFile,
                                   replaced = std::move (replaced)] (int result)
                                  {
                                      if (result != 1 || weak == nullptr)
                                          return;
                                      weak->setSaveFile (sourceFile);
                                      weak->replaceCurrentBank (newBank);
                                      if (replaced)
                                          replaced();
                                  });
}

void PresetBankCommands::loadPresetBank (juce::ValueTree bank, const juce::File& sourceFile,
                                         const std::vector<MendedText>& mended)
{
    constexpr auto title = "Load a Preset Bank";

    if (!bank.hasType (IDs::PRESET_BANK))
    {
        logMessage ("Refused to load a preset bank from {}",
                    bank.isValid() ? "a tree of type " + bank.getType().toString()
                                   : juce::String ("nothing"));
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title,
                                                "This file does not hold a preset bank.", {}, findEditor());
        return;
    }

    // Every command on a bank expects a selected preset, and presets are told apart by their id.
    if (!bank.getChildWithName (IDs::PRESET).isValid())
        bank.appendChild (createPresetTree ({}), nullptr);
    for (auto preset : bank)
        if (preset.hasType (IDs::PRESET) && preset[IDs::id].toString().isEmpty())
            preset.setProperty (IDs::id, createRandomId(), nullptr);

    const auto repaired = findRepairedNames (bank, mended);
    if (!repaired.any())
    {
        confirmReplacePresetBank (bank, title, sourceFile);
        return;
    }

    logMessage (
        "{} texts of the preset bank file {} held bytes that are not UTF-8 and were read with U+FFFD in "
        "their place; presets: {}",
        mended.size(), sourceFile.getFullPathName(), repaired.presets.joinIntoString (", "));
    const auto notice = describeRepairedBankFile (sourceFile, repaired);
    confirmReplacePresetBank (bank, title, {},
                              [weak = juce::WeakReference<PresetBankCommands> (this), notice]
                              {
                                  if (weak != nullptr)
                                      juce::AlertWindow::showMessageBoxAsync (
                                          juce::MessageBoxIconType::WarningIcon, notice.title, notice.message,
                                          {}, weak->findEditor());
                              });
}

bool PresetBankCommands::saveBankToFile (const juce::File& file)
{
    auto bank = model.getCurrentPresetBank();
    for (auto preset : bank)
        graph.storePluginState (preset);

    const auto copy = stripTransientProperties (bank);
    const auto xml = copy.toXmlString();
    logMessage ("Saving preset bank to {}: {} presets", file.getFullPathName(), copy.getNumChildren());

    const auto written = replaceFile (file, xml.toRawUTF8(), xml.getNumBytesAsUTF8());

    // A path that cannot be written is not remembered, so the next "Save" asks for another file.
    if (written.wasOk())
        setSaveFile (file);
    else
        reportSaveFailure (file, written.getErrorMessage());

    return written.wasOk();
}

void PresetBankCommands::saveCurrentPresetBank()
{
    const auto lastSaveFile = settings.getFile().getValue (lastSaveFileKey);
    if (lastSaveFile.isEmpty() || !juce::File::isAbsolutePath (lastSaveFile))
        saveCurrentPresetBankAs();
    else
        saveBankToFile (juce::File (lastSaveFile));
}

void PresetBankCommands::saveCurrentPresetBankAs()
{
    const auto bankName = model.getCurrentPresetBank()[IDs::name].toString();
    const auto proposal = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (juce::File::createLegalFileName (bankName + ".xml"));

    const auto chosen = chooseFileToSave (proposal);
    if (chosen == juce::File())
        return;

    // The chooser asked about the name as typed; the file ".xml" turns it into is asked about here.
    const auto file = bankFileFor (chosen);
    if (file != chosen && file.exists() && !confirmOverwrite (file))
        return;

    saveBankToFile (file);
}
