#include "ui/views/BankPicker.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/TextFileCheck.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "lookandfeel/Palette.h"
#include "ui/views/PresetTreeHelpers.h"
#include "ui/views/PresetTreeItems.h"

namespace
{
std::unique_ptr<juce::TreeViewItem> createWindowItemFor (const juce::ValueTree& child)
{
    if (child.hasType (IDs::PRESET_BANK))
        return std::make_unique<PresetBank_Window> (child);
    if (child.hasType (IDs::PRESET))
        return std::make_unique<Preset_Window> (child);
    if (child.hasType (IDs::MAPPING))
        return std::make_unique<Mapping_Window> (child);
    return {};
}

void tellUser (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace

PresetBankFile readPresetBankFile (const juce::File& file)
{
    const auto fail = [&] (const juce::String& reason) -> PresetBankFile
    {
        logMessage ("Preset bank file {} not loaded: {}", file.getFullPathName(), reason);
        return {{}, "\"" + file.getFileName() + "\" " + reason + "."};
    };

    // The framework's reader would keep malformed bytes in strings that overrun their copies.
    const auto text = readXmlFileMendingValues (file);
    if (!text.has_value())
        return fail ("is not a readable text file");

    const auto xml = parseXmlFromOutside (text->text);
    if (xml == nullptr)
        return fail ("is not an XML file");

    auto bank = juce::ValueTree::fromXml (*xml);
    if (!bank.isValid())
        return fail ("holds no preset bank");

    if (!bank.hasType (IDs::PRESET_BANK))
        return fail ("holds a " + bank.getType().toString() + " instead of a preset bank");

    return {bank, {}, locateMendedAttributes (bank, text->mended)};
}

void showPresetBankFileError (const juce::String& error)
{
    tellUser ("Preset Bank Not Loaded", error);
}

PresetAppendResult appendPresetCopies (juce::ValueTree destination,
                                       const juce::Array<juce::ValueTree>& presets)
{
    PresetAppendResult result;
    juce::Array<juce::ValueTree> copies;
    for (const auto& preset : presets)
        if (preset.getParent().isValid())
            copies.add (preset.createCopy());

    if (!destination.getParent().isValid())
    {
        result.destinationGone = true;
        result.leftOut = copies.size();
        logMessage ("Adding {} presets: the destination bank has been replaced meanwhile", copies.size());
        return result;
    }

    const auto room = presetRoomInBank (destination);
    for (const auto& copy : copies)
    {
        if (result.added >= room)
        {
            ++result.leftOut;
            continue;
        }
        destination.appendChild (copy, nullptr);
        ++result.added;
    }
    return result;
}

juce::String pickerRowText (const juce::ValueTree& preset)
{
    auto name = juce::String ("Preset");
    if (preset.hasProperty (IDs::custom_preset_name))
        name = preset[IDs::custom_preset_name].toString();
    else if (const auto plugin = preset.getChildWithName (IDs::PLUGIN); plugin.isValid())
        name = plugin[IDs::name].toString();

    return juce::String (preset.getParent().indexOf (preset) + 1) + ". " + name;
}

ValueTreeItem_Window::ValueTreeItem_Window (juce::ValueTree boundNode)
    : node (std::move (boundNode))
{
}

bool ValueTreeItem_Window::mightContainSubItems()
{
    return node.getNumChildren() > 0;
}

juce::String ValueTreeItem_Window::getUniqueName() const
{
    return node.hasProperty (IDs::id) ? node[IDs::id].toString() : juce::String();
}

void ValueTreeItem_Window::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
    {
        for (const auto& child : node)
            if (auto item = createWindowItemFor (child))
                addSubItem (item.release());
    }
    else
        clearSubItems();
}

void ValueTreeItem_Window::paintItem (juce::Graphics& g, int width, int height)
{
    paint (g, width, height);
}

juce::var ValueTreeItem_Window::getDragSourceDescription()
{
    return node.getType().toString();
}

juce::String ValueTreeItem_Window::getDisplayName() const
{
    return node[IDs::name].toString();
}

void PresetBank_Window::paint (juce::Graphics& g, int width, int height)
{
    paintBankRow (g, getDisplayName(), width, height);
}

Preset_Window::Preset_Window (juce::ValueTree presetNode)
    : ValueTreeItem_Window (std::move (presetNode))
{
    setSelected (true, false, juce::dontSendNotification);
}

void Preset_Window::itemClicked (const juce::MouseEvent&)
{
    setSelected (!isSelected(), false, juce::dontSendNotification);
}

void Preset_Window::itemSelectionChanged (bool isNowSelected)
{
    // The tree's own mouse and key handling must not change ticks: undo whatever it did.
    const auto* parent = getParentItem();
    const auto parentSelected = parent != nullptr && parent->isSelected();
    setSelected (isNowSelected == parentSelected, false, juce::dontSendNotification);
}

void Preset_Window::paint (juce::Graphics& g, int width, int height)
{
    g.fillAll (isSelected() ? Palette::accent : Palette::sidebarBackground);
    g.setColour (defaultTextColour (juce::Colour (0xffffffff)));
    g.setFont (15.0f);
    g.drawText (pickerRowText (node), 4, 0, width - 34, height, juce::Justification::centredLeft, true);
}

void Mapping_Window::paint (juce::Graphics& g, int width, int height)
{
    paintMappingRow (g, node, width, height);
}

PresetTreeView_Window::PresetTreeView_Window (juce::ValueTree bankFromFile, juce::ValueTree destinationBank)
    : bank (std::move (bankFromFile))
    , destination (std::move (destinationBank))
    , rootItem (bank)
{
    addAndMakeVisible (treeView);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    treeView.setDefaultOpenness (true);
    treeView.setMultiSelectEnabled (true);
    treeView.setRootItem (&rootItem);

    okButton.onClick = [this]
    {
        addSelectedPresets();
        closeDialog();
    };
    cancelButton.onClick = [this] { closeDialog(); };

    treeView.setOpenCloseButtonsVisible (false);
    treeView.setRootItemVisible (false);
    treeView.setIndentSize (10);
    treeView.getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                                              Palette::buttonBackground);
}

PresetTreeView_Window::~PresetTreeView_Window()
{
    treeView.setRootItem (nullptr);
}

void PresetTreeView_Window::resized()
{
    auto area = getLocalBounds().reduced (20);
    treeView.setBounds (
        area.removeFromTop (juce::jmin (treeView.getNumRowsInTree() * 25, area.getHeight() - 25)));

    auto buttons = area.removeFromBottom (30);
    okButton.setBounds (buttons.removeFromRight (90));
    cancelButton.setBounds (buttons.removeFromLeft (90));
}

void PresetTreeView_Window::addSelectedPresets()
{
    juce::Array<juce::ValueTree> presets;
    for (auto index = 0; index < treeView.getNumSelectedItems(); ++index)
        if (auto* row = dynamic_cast<ValueTreeItem_Window*> (treeView.getSelectedItem (index)))
            presets.add (row->node);

    const auto result = appendPresetCopies (destination, presets);
    if (result.destinationGone)
        tellUser (
            "Presets Not Added",
            "The preset bank these presets were to be added to is no longer open, so nothing was added.");
    else if (result.leftOut > 0)
        tellUser ("Preset Bank Full",
                  juce::String (result.leftOut) +
                      " of the chosen presets did not fit into the controller's bank of " +
                      juce::String (maxPresetsInControllerBank) + " presets and were left out.");
}

void PresetTreeView_Window::closeDialog()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

bool showBankPicker (const juce::File& file, juce::ValueTree destination)
{
    const auto bankFile = readPresetBankFile (file);
    if (!bankFile.bank.isValid())
    {
        showPresetBankFileError (bankFile.error);
        return false;
    }

    auto content = std::make_unique<PresetTreeView_Window> (bankFile.bank, std::move (destination));
    content->setSize (350, 550);
    auto& okButton = content->getOkButton();

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release());
    options.dialogTitle = file.getFileNameWithoutExtension();
    options.dialogBackgroundColour =
        options.content->getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    KestrovaLookAndFeel::focusDefaultButton (*options.launchAsync(), okButton);
    return true;
}
