#include "app/StandaloneFilterWindow.h"

#include "app/AboutWindow.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "lookandfeel/KestrovaAlertWindow.h"
#include "platform/input/Keyboard.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBank.h"
#include "processor/PresetBankCommands.h"
#include "ui/KestrovaEditor.h"
#include "ui/views/MainView.h"

namespace
{
constexpr auto minimumWidth = 555;
constexpr auto minimumHeight = 415;
constexpr auto maximumSize = 2000;
constexpr auto settingsKeyX = "windowX";
constexpr auto settingsKeyY = "windowY";
constexpr auto settingsKeyWidth = "windowW";
constexpr auto settingsKeyHeight = "windowH";
constexpr auto settingsKeyAlwaysOnTop = "alwaysOnTop";

void tellAlertOfHold (juce::Component& window)
{
    if (auto* alert = dynamic_cast<KestrovaAlertWindow*> (&window))
        alert->windowManagerHeldInput();
}
} // namespace

StandaloneFilterWindow::StandaloneFilterWindow (
    const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settingsToUse,
    bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
    const juce::Array<StandalonePluginHolder::PluginInOuts>& constrainToConfiguration,
    bool autoOpenMidiDevices)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::allButtons, true)
    , windowManagerHolds (tellAlertOfHold)
{
    setLookAndFeel (&lookAndFeel);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
    setUsingNativeTitleBar (true);

    if (settingsToUse != nullptr)
        setAlwaysOnTop (settingsToUse->getBoolValue (settingsKeyAlwaysOnTop, false));

    setMenuBar (this, juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight());
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                false);

    pluginHolder = std::make_unique<StandalonePluginHolder> (
        settingsToUse, takeOwnershipOfSettings, preferredDefaultDeviceName, preferredSetupOptions,
        constrainToConfiguration, autoOpenMidiDevices);

    if (auto* processor = getKestrovaProcessor())
        processor->getModel().getState().addListener (this);

    setContentOwned (new MainContentComponent (*this), true);

    restoreBounds();

    for (const auto commandID : commandIDs)
    {
        juce::ApplicationCommandInfo info (commandID);
        getCommandInfo (commandID, info);
        commandManager.registerCommand (info);
    }

    addKeyListener (commandManager.getKeyMappings());
    commandManager.setFirstCommandTarget (this);
    setApplicationCommandManagerToWatch (&commandManager);
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    setLookAndFeel (nullptr);
    setMenuBar (nullptr);
    setApplicationCommandManagerToWatch (nullptr);
    removeKeyListener (commandManager.getKeyMappings());

    storePlace();

    if (auto* processor = getKestrovaProcessor())
        processor->getModel().getState().removeListener (this);

    // The plug-in list shows the processor's known plug-ins and must go before the processor does.
    pluginListWindow.reset();
    aboutWindow.deleteAndZero();

    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder.reset();
}

void StandaloneFilterWindow::restoreBounds()
{
    auto* settings = pluginHolder->settings.get();
    if (settings == nullptr)
    {
        centreWithSize (getWidth(), getHeight());
        return;
    }

    const auto x = settings->getIntValue (settingsKeyX, centred);
    const auto y = settings->getIntValue (settingsKeyY, centred);
    // A size saved outside the resize limits (an edited or damaged file) is brought within them.
    const auto width =
        juce::jlimit (minimumWidth, maximumSize, settings->getIntValue (settingsKeyWidth, defaultWidth));
    const auto height =
        juce::jlimit (minimumHeight, maximumSize, settings->getIntValue (settingsKeyHeight, defaultHeight));

    if (x == centred || y == centred)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (width, height);
        placement.place (area.withSizeKeepingCentre (width, height));
    }
    else
    {
        placement.place ({x, y, width, height});
    }
}

void StandaloneFilterWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();

    if (auto* peer = getPeer())
        keyboard::setWindowTitle ((keyboard::WindowId) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                  getName());
}

void StandaloneFilterWindow::closeButtonPressed()
{
    closeProgram (SessionQuit::WhenNotSaved::ask);
}

void StandaloneFilterWindow::closeProgram (SessionQuit::WhenNotSaved whenNotSaved)
{
    // Bluetooth MIDI inputs are left off so that the next start does not open them before the
    // controllers they belong to are connected.
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (device.name.contains ("Bluetooth"))
            pluginHolder->deviceManager.setMidiInputDeviceEnabled (device.identifier, false);

    sessionQuit.quit (*pluginHolder, *this, whenNotSaved, [this] { storePlace(); });
}

void StandaloneFilterWindow::storePlace()
{
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue (settingsKeyX, getX());
        settings->setValue (settingsKeyY, getY());
        settings->setValue (settingsKeyWidth, getWidth());
        settings->setValue (settingsKeyHeight, getHeight());
    }
}

StandalonePluginHolder* StandaloneFilterWindow::getPluginHolder()
{
    return pluginHolder.get();
}

MainView* StandaloneFilterWindow::getMainView() const
{
    auto* content = dynamic_cast<MainContentComponent*> (getContentComponent());
    auto* editor = content != nullptr ? dynamic_cast<KestrovaEditor*> (content->getEditor()) : nullptr;
    return editor != nullptr ? &editor->getMainView() : nullptr;
}

bool StandaloneFilterWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::F10Key))
    {
        if (auto* menuBar = dynamic_cast<juce::MenuBarComponent*> (getMenuBarComponent()))
        {
            // The bar counts a menu closed a moment ago as open until it hears of the close, and would
            // ignore this F10 until then: it is told the menu is closed first.
            menuBar->showMenu (-1);
            menuBar->showMenu (0);
        }
        return true;
    }

    // With no control focused the window itself has the keys: a Tab then enters the view's controls.
    auto* view = getMainView();
    auto* focused = getCurrentlyFocusedComponent();
    if (view == nullptr || (focused != nullptr && view->isParentOf (focused)))
        return false;

    if (key.getKeyCode() == juce::KeyPress::tabKey)
        return view->focusFirstControl (!key.getModifiers().isShiftDown());
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        return view->closeOverlay();
    return false;
}

KestrovaAudioProcessor* StandaloneFilterWindow::getKestrovaProcessor() const
{
    return pluginHolder != nullptr ? dynamic_cast<KestrovaAudioProcessor*> (pluginHolder->processor.get())
                                   : nullptr;
}

juce::StringArray StandaloneFilterWindow::getMenuBarNames()
{
    return {"Menu"};
}

juce::PopupMenu StandaloneFilterWindow::getMenuForIndex (int, const juce::String&)
{
    juce::PopupMenu menu;
    menu.addCommandItem (&commandManager, openSettings, "Audio/MIDI Settings...");
    menu.addCommandItem (&commandManager, connectBluetoothDevice, "Connect Bluetooth Device");
    menu.addItem (scanForPlugins, "Scan for plugins");
    menu.addCommandItem (&commandManager, undo, "Undo");
    menu.addCommandItem (&commandManager, redo, "Redo");
    menu.addCommandItem (&commandManager, save, "Save");
    menu.addCommandItem (&commandManager, newPresetBank, "New Preset Bank");
    menu.addItem (alwaysOnTop, "Always on top", true, isAlwaysOnTop());
    menu.addItem (help, "Help");
    menu.addSeparator();
    menu.addItem (loadDefaultPresetBank, "Load Default Preset Bank");
    menu.addSeparator();
    menu.addItem (about, "About");
    menu.addSeparator();
    menu.addCommandItem (&commandManager, quit, "Quit");
    return menu;
}

void StandaloneFilterWindow::menuItemSelected (int menuItemID, int)
{
    handleMenuResult (menuItemID);
}

void StandaloneFilterWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case loadDefaultPresetBank:
            if (auto* processor = getKestrovaProcessor())
                processor->getPresetBankCommands().confirmReplacePresetBank (createDefaultPresetBank(),
                                                                             "Load Default Preset Bank");
            break;

        case scanForPlugins:
            if (pluginListWindow != nullptr)
                pluginListWindow->toFront (true);
            else if (auto* processor = getKestrovaProcessor())
                pluginListWindow = std::make_unique<PluginListWindow> (*this, *processor);
            break;

        case about:
            showAboutWindow();
            break;

        case alwaysOnTop:
            toggleAlwaysOnTop();
            break;

        case help:
            getHelpPage().launchInDefaultBrowser();
            break;

        default:
            break;
    }
}

void StandaloneFilterWindow::showAboutWindow()
{
    if (aboutWindow != nullptr)
    {
        aboutWindow->toFront (true);
        return;
    }

    auto* processor = getKestrovaProcessor();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "About";
    options.dialogBackgroundColour = Palette::buttonBackground;
    options.content.setOwned (
        new AboutWindow (processor != nullptr ? processor->getModel().getState() : juce::ValueTree()));
    options.componentToCentreAround = juce::TopLevelWindow::getTopLevelWindow (0);
    options.escapeKeyTriggersCloseButton = false;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    aboutWindow = options.launchAsync();

    juce::Component::SafePointer<StandaloneFilterWindow> safeThis (this);
    juce::ModalComponentManager::getInstance()->attachCallback (aboutWindow,
                                                                juce::ModalCallbackFunction::create (
                                                                    [safeThis] (int)
                                                                    {
                                                                        if (safeThis != nullptr)
                                                                            safeThis->aboutWindow = nullptr;
                                                                    }));
}

void StandaloneFilterWindow::toggleAlwaysOnTop()
{
    auto* settings = pluginHolder->settings.get();
    if (settings == nullptr)
        return;

    const auto onTop = !settings->getBoolValue (settingsKeyAlwaysOnTop, false);
    settings->setValue (settingsKeyAlwaysOnTop, onTop);
    // The switch makes a new native window, which the window manager would frame a frame's size away.
    const auto bounds = getBounds();
    setAlwaysOnTop (onTop);
    if (isVisible())
        placement.place (bounds);
    menuItemsChanged();
}

juce::URL StandaloneFilterWindow::getHelpPage()
{
    return juce::URL ("https://www.brivo-zuvuveriziz.com/kestrova/help");
}

juce::ApplicationCommandTarget* StandaloneFilterWindow::getNextCommandTarget()
{
    return nullptr;
}

void StandaloneFilterWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto commandID : commandIDs)
        commands.add (commandID);
}

void StandaloneFilterWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto noModifier = juce::ModifierKeys::noModifiers;

    switch (commandID)
    {
        case openSettings:
            result.setInfo ("Open settings", "Open settings", "Actions", 0);
            result.addDefaultKeypress (',', command);
            break;
        case connectBluetoothDevice:
            result.setInfo ("Connect A Bluetooth Device", "Connect A Bluetooth Device", "Actions", 0);
            break;
        case undo:
            result.setInfo ("Undo", "Undo the last change", "Actions", 0);
            result.addDefaultKeypress ('Z', command);
            break;
        case redo:
            result.setInfo ("Redo", "Redo the last change", "Actions", 0);
            result.addDefaultKeypress ('Z', command | juce::ModifierKeys::shiftModifier);
            break;
        case save:
            result.setInfo ("Save", "Save the current preset bank", "Actions", 0);
            result.addDefaultKeypress ('S', command);
            break;
        case newPresetBank:
            result.setInfo ("Create new Preset Bank", "Create a blank session, overwriting the current one",
                            "Actions", 0);
            result.addDefaultKeypress ('N', command);
            break;
        case previousPreset:
            result.setInfo ("Previous Preset", "Select previous preset", "Actions", 0);
            result.addDefaultKeypress (juce::KeyPress::upKey, noModifier);
            break;
        case nextPreset:
            result.setInfo ("Next Preset", "Select next preset", "Actions", 0);
            result.addDefaultKeypress (juce::KeyPress::downKey, noModifier);
            break;
        case selectPreset:
            result.setInfo ("Select Preset", "Select preset", "Actions", 0);
            for (auto digit = 0; digit < 9; ++digit)
                result.addDefaultKeypress (juce::KeyPress::numberPad1 + digit, noModifier);
            for (auto digit = 0; digit < 9; ++digit)
                result.addDefaultKeypress ('1' + digit, noModifier);
            break;
        case quit:
            result.setInfo ("Quit", "Close the window and end the program", "Actions", 0);
            result.addDefaultKeypress ('Q', command);
            // A window manager takes Alt+F4 to close the window itself; without one it arrives here.
            result.addDefaultKeypress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier);
            break;
        default:
            return;
    }

    result.setActive (shortcutsEnabled);
}

int StandaloneFilterWindow::getPresetIndexForKey (const juce::KeyPress& key)
{
    const auto digit = key.getKeyCode() - '1';
    return juce::isPositiveAndBelow (digit, 10) ? digit : key.getKeyCode() - juce::KeyPress::numberPad1;
}

bool StandaloneFilterWindow::perform (const InvocationInfo& info)
{
    auto* processor = getKestrovaProcessor();

    switch (info.commandID)
    {
        case openSettings:
            if (pluginHolder->isAudioSettingsDialogOpen())
                pluginHolder->closeAudioSettingsDialog();
            else
                pluginHolder->showAudioSettingsDialog();
            return true;

        case connectBluetoothDevice:
            if (processor != nullptr)
                processor->getModel().getState().setProperty (IDs::bluetooth_overlay_visible, true, nullptr);
            return true;

        case undo:
            if (processor != nullptr)
                processor->getModel().getUndoManager().undo();
            return true;

        case redo:
            if (processor != nullptr)
                processor->getModel().getUndoManager().redo();
            return true;

        case save:
            if (processor != nullptr)
                processor->getPresetBankCommands().saveCurrentPresetBank();
            return true;

        case newPresetBank:
            if (processor != nullptr)
            {
                logMessage ("Creating a new blank preset bank");
                processor->getPresetBankCommands().confirmReplacePresetBank (createPresetBankTree(),
                                                                             "Create a New Preset Bank");
            }
            return true;

        case previousPreset:
            if (processor != nullptr)
                processor->postMessage (new KestrovaAudioProcessor::DecrementPreset());
            return true;

        case nextPreset:
            if (processor != nullptr)
                processor->postMessage (new KestrovaAudioProcessor::IncrementPreset());
            return true;

        case selectPreset:
            // The processor ignores an index beyond the bank's presets.
            if (processor != nullptr)
                processor->postMessage (
                    new KestrovaAudioProcessor::SelectPreset (getPresetIndexForKey (info.keyPress)));
            return true;

        case quit:
            closeButtonPressed();
            return true;

        default:
            return false;
    }
}

void StandaloneFilterWindow::valueTreePropertyChanged (juce::ValueTree& tree,
                                                       const juce::Identifier& property)
{
    if (property != IDs::key_learn)
        return;

    // While a mapping learns a key command, its keys must reach the mapping, not the commands.
    shortcutsEnabled = !static_cast<bool> (tree[property]);
    commandManager.commandStatusChanged();
}

StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& filterWindow)
    : owner (filterWindow)
    , editor (owner.getPluginHolder()->processor->createEditorIfNeeded())
    , keyboard (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    auto& holder = *owner.getPluginHolder();

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);

        // Without sound no plug-in is made, and nothing else would say why.
        if (auto* kestrova = dynamic_cast<KestrovaEditor*> (editor.get());
            kestrova != nullptr && holder.deviceManager.getCurrentAudioDevice() == nullptr)
            kestrova->getAlerts().queueAtStartUp (noAudioOutputAlertContent());
    }

    keyboardState.addListener (&holder.player.getMidiMessageCollector());
    keyboard.setKeyPressBaseOctave (octave);

    // The keyboard is never shown: the timer with which it redraws the keys that sound would only
    // wake the program twenty times a second. Its keys play without it.
    hiddenKeyboardTimer().stopTimer();
}

juce::Timer& StandaloneFilterWindow::MainContentComponent::hiddenKeyboardTimer()
{
    // The framework keeps the keyboard's timer a private base; a C-style cast reaches it.
    return (juce::Timer&) keyboard;
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    auto& holder = *owner.getPluginHolder();

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        holder.processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }

    keyboardState.removeListener (&holder.player.getMidiMessageCollector());
}

void StandaloneFilterWindow::MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::windowBackground);
    g.setColour (Palette::sidebarBackground);
    g.fillRect (getLocalBounds().withWidth (juce::jmin (sidebarWidth, getWidth())));
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

bool StandaloneFilterWindow::MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('z') && octave > 0)
    {
        keyboard.setKeyPressBaseOctave (--octave);
        return true;
    }

    if (key == juce::KeyPress ('x') && octave < 10)
    {
        keyboard.setKeyPressBaseOctave (++octave);
        return true;
    }

    return keyboard.keyPressed (key);
}

bool StandaloneFilterWindow::MainContentComponent::forwardedKeyPressed (const juce::KeyPress& key)
{
    return owner.commandManager.getKeyMappings()->keyPressed (key, &owner) || keyPressed (key);
}

bool StandaloneFilterWindow::MainContentComponent::keyStateChanged (bool isKeyDown)
{
    return keyboard.keyStateChanged (isKeyDown);
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component& component, bool,
                                                                            bool wasResized)
{
    if (wasResized && &component == editor.get())
        setSize (editor->getWidth(), editor->getHeight());
}

StandaloneFilterWindow::PluginListWindow::PluginListWindow (StandaloneFilterWindow& ownerWindow,
                                                            KestrovaAudioProcessor& processor)
    : juce::DocumentWindow (
          "Available Plugins",
          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
    , owner (ownerWindow)
{
    setUsingNativeTitleBar (true);

    const auto crashedPluginsFile =
        processor.getSettings().getFile().getFile().getSiblingFile ("RecentlyCrashedPluginsList");
    setContentOwned (new juce::PluginListComponent (
                         processor.getPluginHost().getFormats(), processor.getPluginHost().getKnownPlugins(),
                         crashedPluginsFile, &processor.getSettings().getFile(), true),
                     true);

    setResizable (true, false);
    setResizeLimits (300, 400, 800, 1500);
    setTopLeftPosition (60, 60);
    setVisible (true);
}

StandaloneFilterWindow::PluginListWindow::~PluginListWindow()
{
    clearContentComponent();
}

void StandaloneFilterWindow::PluginListWindow::closeButtonPressed()
{
    owner.pluginListWindow.reset();
}
