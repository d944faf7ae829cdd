#pragma once

#include "app/FocusedCommandKeys.h"
#include "app/SessionQuit.h"
#include "app/StandalonePluginHolder.h"
#include "app/WindowPlacement.h"
#include "hosting/KeyForwarding.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "platform/input/KeyRepeatsAsPresses.h"
#include "platform/input/KeysAfterHeldClick.h"
#include "platform/input/ModifierFlagsFromServer.h"
#include "platform/input/QueuedEventWake.h"
#include "platform/input/RestatedPlaceFilter.h"
#include "platform/input/WindowManagerHolds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class KestrovaAudioProcessor;
class MainView;

// The program's main window: owns the plug-in holder, shows the processor's editor, carries the menu
// and the keyboard commands, and keeps its bounds in the settings file.
class StandaloneFilterWindow : public juce::DocumentWindow,
                               public juce::MenuBarModel,
                               public juce::ApplicationCommandTarget,
                               public juce::ValueTree::Listener
{
public:
    // Commands and plain menu items share one number space.
    enum CommandIDs
    {
        openSettings = 1,
        connectBluetoothDevice = 2,
        undo = 3,
        redo = 4,
        save = 5,
        newPresetBank = 6,
        loadDefaultPresetBank = 7,
        scanForPlugins = 8,
        previousPreset = 9,
        nextPreset = 10,
        selectPreset = 11,
        about = 12,
        alwaysOnTop = 13,
        help = 14,
        quit = 15
    };

    static constexpr int defaultWidth = 830;
    static constexpr int defaultHeight = 670;
    static constexpr int centred = -100;

    StandaloneFilterWindow (
        const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settingsToUse,
        bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName = {},
        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
        const juce::Array<StandalonePluginHolder::PluginInOuts>& constrainToConfiguration = {},
        bool autoOpenMidiDevices = false);
    ~StandaloneFilterWindow() override;

    // Ends the program as the menu's Quit and Ctrl+Q do: asks first when the session cannot be saved.
    void closeButtonPressed() override;
    // Ends the program with its session saved; when it cannot be, the user is asked or, where nobody is
    // there to answer, told on the standard error output.
    void closeProgram (SessionQuit::WhenNotSaved whenNotSaved);
    // Puts the window's place and size in the settings.
    void storePlace();
    // Called also for each new native window: the framework sets only the older title property on it,
    // and window lists and tools read the standard one.
    void parentHierarchyChanged() override;
    virtual StandalonePluginHolder* getPluginHolder();

    // F10 opens the menu; Tab, Shift+Tab and Escape pressed while the window itself has the focus go
    // to the editor's view.
    bool keyPressed (const juce::KeyPress& key) override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;
    void handleMenuResult (int result);

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // The preset index that "Select Preset" posts for the key that invoked it: digit keys and
    // number-pad keys 1 to 9 give 0 to 8.
    static int getPresetIndexForKey (const juce::KeyPress& key);

    // The page opened by "Help".
    static juce::URL getHelpPage();

    class MainContentComponent;
    class PluginListWindow;

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    const std::array<int, 10> commandIDs{
        openSettings,  connectBluetoothDevice, undo,       redo,         save,
        newPresetBank, previousPreset,         nextPreset, selectPreset, quit};
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<PluginListWindow> pluginListWindow;
    juce::Component::SafePointer<juce::DialogWindow> aboutWindow;
    KestrovaLookAndFeel lookAndFeel;
    bool shortcutsEnabled = true;
    WindowPlacement::FramedPlacement placement{*this};
    SessionQuit sessionQuit;

private:
    // Events the X library read into its queue in any turn would otherwise wait unread.
    input::QueuedEventWake queuedEventWake;
    // A modifier's release the window manager took for its chord would leave every later key read with it.
    input::ModifierFlagsFromServer modifierFlags;
    // A held key's repeats would read as the key let go and pressed again.
    input::KeyRepeatsAsPresses keyRepeatsAsPresses;
    // A window manager's notice that the window is where it was must not close its open menu.
    input::RestatedPlaceFilter restatedPlaceFilter;
    // An alert the window manager moves for the user is told of the move only after it has let go.
    input::WindowManagerHolds windowManagerHolds;
    // Keys typed after a click that the window manager still holds go where that click leads.
    input::KeysAfterHeldClick keysAfterHeldClick;
    FocusedCommandKeys focusedCommandKeys{*this, *commandManager.getKeyMappings()};

    KestrovaAudioProcessor* getKestrovaProcessor() const;
    MainView* getMainView() const;
    void restoreBounds();
    void showAboutWindow();
    void toggleAlwaysOnTop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

// The window's content: the processor's editor, and a hidden on-screen keyboard that turns computer
// keys into notes.
class StandaloneFilterWindow::MainContentComponent : public juce::Component,
                                                     public KeyForwardingTarget,
                                                     private juce::ComponentListener
{
public:
    explicit MainContentComponent (StandaloneFilterWindow& filterWindow);
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    // The keys a plug-in window's editor left act here as if typed into this window: the window's
    // commands first (Ctrl+Q, Ctrl+S), then the notes.
    bool forwardedKeyPressed (const juce::KeyPress& key) override;
    bool forwardedKeyStateChanged (bool isKeyDown) override { return keyStateChanged (isKeyDown); }

    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }
    int getOctave() const { return octave; }
    // The redraw timer of the keyboard that is never shown.
    juce::Timer& hiddenKeyboardTimer();

    static constexpr int sidebarWidth = 235;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    StandaloneFilterWindow& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard;
    int octave = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

// "Available Plugins": the framework's plug-in list over the processor's known plug-ins.
class StandaloneFilterWindow::PluginListWindow : public juce::DocumentWindow
{
public:
    PluginListWindow (StandaloneFilterWindow& owner, KestrovaAudioProcessor& processor);
    ~PluginListWindow() override;

    void closeButtonPressed() override;

private:
    StandaloneFilterWindow& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};
