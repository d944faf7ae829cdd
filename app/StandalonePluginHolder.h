#pragma once

#include "app/AudioDeviceFallback.h"
#include "app/BackgroundSessionSave.h"
#include "processor/SaveFailureReport.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

// Sits between the audio and MIDI devices and the main processor: creates the processor, opens the
// devices remembered in the settings file, plays the processor on them, and keeps its state saved.
class StandalonePluginHolder : public juce::AudioIODeviceCallback,
                               private juce::MultiTimer,
                               private juce::ChangeListener,
                               private juce::Value::Listener
{
public:
    // A preferred channel configuration: inputs and outputs.
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    StandalonePluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings = true,
                            const juce::String& preferredDefaultDeviceName = {},
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const juce::Array<PluginInOuts>& channels = {},
                            bool shouldAutoOpenMidiDevices = false);
    ~StandalonePluginHolder() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                 const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void saveAudioDeviceState();
    // Saves the session at once, the latest state, after a background save under way has ended; a
    // failure is logged and alerted through settingsSaveReport.
    void savePluginState();
    // The same for a quit, which tells the user itself: nothing is logged or alerted here. The device
    // setup and what `storeAlso` puts in the settings are written with the session, so that the end finds
    // nothing left to write. Why the session could not be saved.
    juce::Result saveSessionToQuit (const std::function<void()>& storeAlso = {});
    // The settings file the session is saved in; none when the settings are not a file.
    juce::File getSettingsFile() const;
    // Saves the session in the background, as the timer does every 10 s, unless a save is under way;
    // without a settings file of its own or the program's processor it saves at once.
    void savePluginStateInBackground();
    bool isSavingInBackground() const noexcept;
    // Restores the processor from "filterState"; a state that cannot be read is kept aside in a file
    // and the processor keeps its fresh state.
    void reloadPluginState();
    void startPlaying();
    void stopPlaying();
    // Stops the audio device and closes it; the processor and the player stay.
    void closeAudioDevice();
    void shutDownAudioDevices();

    // Opens the "Audio/MIDI Settings" dialog, or brings the open one to the front.
    void showAudioSettingsDialog();
    bool isAudioSettingsDialogOpen() const;
    // Closes the open settings dialog as if it had been dismissed (result 0).
    void closeAudioSettingsDialog();

    bool getProcessorHasPotentialFeedbackLoop() const { return processorHasPotentialFeedbackLoop; }

    // The settings component of the dialog: device selector, input mute and the usage-data consent.
    class SettingsComponent : public juce::Component,
                              private juce::ComponentListener,
                              private juce::ChangeListener,
                              private juce::FocusChangeListener
    {
    public:
        SettingsComponent (StandalonePluginHolder& pluginHolder, juce::AudioDeviceManager& deviceManagerToUse,
                           juce::ValueTree stateToUse, int minAudioInputChannels, int maxAudioInputChannels,
                           int minAudioOutputChannels, int maxAudioOutputChannels);
        ~SettingsComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        // Tab and Shift+Tab reach the controls in reading order, marked as in the main window, from the
        // dialog's start too, where the component itself has the focus; Space and Return press the
        // focused control; a mouse press hides the mark.
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
        bool keyPressed (const juce::KeyPress& key) override;
        void mouseDown (const juce::MouseEvent&) override;

        juce::ToggleButton& getMuteButton() { return shouldMuteButton; }
        juce::ToggleButton& getAnalyticsButton() { return analyticsButton; }
        juce::Label& getDeviceTypeNotice() { return deviceTypeNotice; }

    private:
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;
        // The dialog that gets the focus hands it on to the settings.
        void globalFocusChanged (juce::Component* focused) override;
        // A device type that finds no device says why where it can.
        void updateDeviceTypeNotice();
        int getNoticeHeight() const;

        StandalonePluginHolder& owner;
        juce::AudioDeviceManager& deviceManager;
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::ValueTree state;
        juce::Label shouldMuteLabel{"Feedback Loop:", "Feedback Loop:"};
        juce::ToggleButton shouldMuteButton{"Mute audio input"};
        juce::Label analyticsLabel{"Analytics:", "Analytics:"};
        juce::ToggleButton analyticsButton{"Send anonymous usage data to Brivo"};
        juce::Label deviceTypeNotice;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;
    juce::Value shouldMuteInput;
    juce::AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices = false;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
    // The settings file saves itself on a timer and keeps a failed save pending; the state saves
    // write it out and report what the timer could not.
    SaveFailureReport settingsSaveReport{showWarningAlertAsync};
    // Tells of a device that fails and opens another in its place.
    AudioDeviceFallback deviceFallback{deviceManager, showWarningAlertAsync};

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    // A device that went away while it played; on the message thread.
    void audioDeviceError (const juce::String& errorMessage) override;

    void timerCallback (int timerId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueChanged (juce::Value& value) override;

    void reenableRememberedMidiInputs();
    // The session stored in the settings, then what `storeAlso` stores, and the settings written.
    juce::Result saveSession (const std::function<void()>& storeAlso);

    // Made with the first background save; goes before the processor whose state it saves.
    std::unique_ptr<BackgroundSessionSave> backgroundSave;
    // The audio thread reads the mute switch through this copy; the Value lives on the message thread.
    std::atomic<bool> muteInputOnAudioThread{true};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};
