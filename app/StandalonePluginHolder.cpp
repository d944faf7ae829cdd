#include "app/StandalonePluginHolder.h"

#include "app/AlsaDeviceType.h"
#include "app/JackDeviceType.h"
#include "core/FileReplacement.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/SavedTreeReader.h"
#include "core/SettingsFileSaving.h"
#include "core/TextFileCheck.h"
#include "hosting/PluginWindow.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "processor/BankLoadingMark.h"
#include "processor/KestrovaAudioProcessor.h"
#include "ui/KestrovaEditor.h"
#include "ui/views/ReadingOrder.h"

namespace
{
enum TimerIds
{
    midiReenableTimer = 0,
    stateSaveTimer = 1
};
constexpr int midiReenableIntervalMs = 500;

// Kept beside the log files when a saved state cannot be read as it stands, so that nothing the user had
// is lost when the next automatic save writes what the program made of it over "filterState". The file it
// is kept in; none when it could not be written.
juce::File keepSavedStateAside (const juce::String& text, const juce::String& fileName,
                                const juce::String& why)
{
    const auto folder = getLogFolder();
    const auto file = folder.getChildFile (fileName).getNonexistentSibling();
    if (folder.createDirectory().wasOk() &&
        replaceFileContent (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        logMessage ("The saved state {}; it is kept in {}", why, file.getFullPathName());
        return file;
    }

    logMessage ("The saved state {}, nor kept in {}", why, file.getFullPathName());
    return {};
}

constexpr int settingsWidth = 500;
// The device selector gives its boxes this share of its width.
constexpr float boxShareOfWidth = 0.6f;

// How many pixels the longest choice of any combo box inside lacks to show whole; 0 when all fit.
int widestChoiceShortfall (juce::Component& component)
{
    auto shortfall = 0;
    for (auto* child : component.getChildren())
        shortfall = juce::jmax (shortfall, widestChoiceShortfall (*child));

    auto* box = dynamic_cast<juce::ComboBox*> (&component);
    if (box == nullptr)
        return shortfall;

    for (auto* child : box->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            const auto room = label->getWidth() - label->getBorderSize().getLeftAndRight();
            for (auto item = 0; item < box->getNumItems(); ++item)
                shortfall =
                    juce::jmax (shortfall, label->getFont().getStringWidth (box->getItemText (item)) - room);
        }
    return shortfall;
}
} // namespace

StandalonePluginHolder::StandalonePluginHolder (
    juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
    const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
    const juce::Array<PluginInOuts>& channels, bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse, takeOwnershipOfSettings)
    , channelConfiguration (channels)
    , autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    processorHasPotentialFeedbackLoop = true;
    shouldMuteInput = true;
    shouldMuteInput.addListener (this);

    // In place of the framework's own ALSA and JACK types, before anything asks the manager for a type.
    deviceManager.addAudioDeviceType (std::make_unique<AlsaDeviceType>());
    deviceManager.addAudioDeviceType (std::make_unique<JackDeviceType>());

    createPlugin();

    const auto inputChannels = channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                                              : (int) channelConfiguration[0].numIns;

    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    init (inputChannels > 0, preferredDefaultDeviceName);

    startTimer (stateSaveTimer, 10000);
    deviceManager.addChangeListener (this);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    stopTimer (midiReenableTimer);
    stopTimer (stateSaveTimer);
    deviceManager.removeChangeListener (this);

    // The device goes first: until it has stopped, its thread plays the processor and writes to it.
    closeAudioDevice();
    deletePlugin();
    shutDownAudioDevices();

    if (settingsDialog != nullptr)
        settingsDialog.deleteAndZero();

    shouldMuteInput.removeListener (this);
}

void StandalonePluginHolder::createPlugin()
{
    auto services = createDefaultProcessorServices();
    services.findHostDeviceManager = [this] { return &deviceManager; };
    services.createLookAndFeel = [] { return std::make_unique<KestrovaLookAndFeel>(); };
    services.createEditor = [] (juce::AudioProcessor& owner, EditorLink& link)
    { return new KestrovaEditor (owner, link); };
    // Made off the desktop; it goes there when it is first shown.
    services.createPluginWindow =
        [] (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node)
    { return std::make_unique<PluginWindow> (preset, std::move (node), PluginWindow::Type::normal, false); };

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    processor.reset (createPluginFilter (std::move (services)));
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 64);

    const auto inputs = channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                                       : (int) channelConfiguration[0].numIns;
    const auto outputs = channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels()
                                                        : (int) channelConfiguration[0].numOuts;
    processorHasPotentialFeedbackLoop = inputs > 0 && outputs > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    stopPlaying();
    backgroundSave = nullptr;
    processor = nullptr;
}

void StandalonePluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, options.get());
    reloadPluginState();
    startPlaying();

    startTimer (midiReenableTimer, midiReenableIntervalMs);
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr)
        return;

    const auto text = settings->getValue (IDs::filterState.toString());
    if (text.isEmpty())
        return;

    const auto data = decodeMemoryBlockText (text);
    auto* kestrova = dynamic_cast<KestrovaAudioProcessor*> (processor.get());
    std::optional<RepairedNames> repaired;
    auto restored = data.has_value() && data->getSize() > 0;
    if (restored)
    {
        if (kestrova != nullptr)
        {
            repaired = kestrova->restoreState (
                {static_cast<const std::uint8_t*> (data->getData()), data->getSize()});
            restored = repaired.has_value();
        }
        else
            processor->setStateInformation (data->getData(), (int) data->getSize());
    }

    if (restored && !(repaired.has_value() && repaired->any()))
        return;

    const auto* file = dynamic_cast<juce::PropertiesFile*> (settings.get());
    const auto what =
        "The saved session" + (file != nullptr ? " in " + file->getFile().getFullPathName() : juce::String());
    if (restored)
    {
        const auto keptIn =
            keepSavedStateAside (text, "Kestrova-state-before-repair.txt",
                                 "held names that are not UTF-8, read with U+FFFD in their place");
        kestrova->getProgramServices().addStartUpNotice (describeRepairedNames (what, *repaired, keptIn));
        return;
    }

    const auto keptIn = keepSavedStateAside (text, "Kestrova-unreadable-state.txt", "could not be read");
    if (kestrova != nullptr)
        kestrova->getProgramServices().addStartUpNotice (describeSetAside (
            what, "the program starts with the default preset bank in place of yours", keptIn));
}

void StandalonePluginHolder::reloadAudioDeviceState (
    bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
    {
        savedState = readXmlSetting (*settings, IDs::audioSetup.toString());
        shouldMuteInput.setValue (settings->getBoolValue (IDs::shouldMuteInput.toString(), true));
    }

    const auto inputs = channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                                       : (int) channelConfiguration[0].numIns;
    const auto outputs = channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels()
                                                        : (int) channelConfiguration[0].numOuts;

    const auto error = deviceManager.initialise (enableAudioInput ? inputs : 0, outputs, savedState.get(),
                                                 true, preferredDefaultDeviceName, preferredSetupOptions);
    if (error.isNotEmpty())
        logMessage ("Audio device could not be opened: {}", error);

    // Told once the window shows, with the other warnings of the start.
    if (const auto told = deviceFallback.checkStart (savedState.get()))
        if (auto* kestrova = dynamic_cast<KestrovaAudioProcessor*> (processor.get()))
            kestrova->getProgramServices().addStartUpNotice ({AudioDeviceFallback::alertTitle, *told});
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    if (auto xml = deviceFallback.stateToSave())
        settings->setValue (IDs::audioSetup.toString(), xml.get());
    settings->setValue (IDs::shouldMuteInput.toString(), (bool) shouldMuteInput.getValue());
}

void StandalonePluginHolder::savePluginState()
{
    const auto saved = saveSession ({});
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings.get()))
        settingsSaveReport.check (saved, file->getFile());
}

juce::Result StandalonePluginHolder::saveSessionToQuit (const std::function<void()>& storeAlso)
{
    // In the order the end would store them after the session: the file is written once, with them.
    return saveSession (
        [this, &storeAlso]
        {
            if (storeAlso)
                storeAlso();
            saveAudioDeviceState();
        });
}

juce::Result StandalonePluginHolder::saveSession (const std::function<void()>& storeAlso)
{
    if (settings == nullptr || processor == nullptr)
        return juce::Result::ok();

    // What a background save under way gathered is older than what is saved now, and its write must not
    // land after this one.
    if (backgroundSave != nullptr)
        backgroundSave->finish();

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue (IDs::filterState.toString(), memoryBlockText (data));
    if (storeAlso)
        storeAlso();

    if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings.get()))
        return saveSettingsIfNeeded (*file);
    return juce::Result::ok();
}

juce::File StandalonePluginHolder::getSettingsFile() const
{
    const auto* file = dynamic_cast<const juce::PropertiesFile*> (settings.get());
    return file != nullptr ? file->getFile() : juce::File();
}

void StandalonePluginHolder::savePluginStateInBackground()
{
    auto* file = dynamic_cast<juce::PropertiesFile*> (settings.get());
    auto* kestrova = dynamic_cast<KestrovaAudioProcessor*> (processor.get());
    if (file == nullptr || kestrova == nullptr)
    {
        savePluginState();
        return;
    }

    if (backgroundSave == nullptr)
        backgroundSave = std::make_unique<BackgroundSessionSave> (*file, kestrova->getStatePersistence(),
                                                                  settingsSaveReport);
    backgroundSave->start();
}

bool StandalonePluginHolder::isSavingInBackground() const noexcept
{
    return backgroundSave != nullptr && backgroundSave->isUnderWay();
}

void StandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
    player.getMidiMessageCollector().reset (44100);
}

void StandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

void StandalonePluginHolder::closeAudioDevice()
{
    deviceManager.closeAudioDevice();
}

void StandalonePluginHolder::shutDownAudioDevices()
{
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
    int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (muteInputOnAudioThread.load())
    {
        // A block longer than the device announced finds no silent buffer of its size: then the
        // player gets no input channels at all, which it also turns into silence.
        const auto fits =
            numSamples <= emptyBuffer.getNumSamples() && numInputChannels <= emptyBuffer.getNumChannels();
        if (fits)
            emptyBuffer.clear();
        player.audioDeviceIOCallbackWithContext (fits ? emptyBuffer.getArrayOfReadPointers() : nullptr,
                                                 fits ? numInputChannels : 0, outputChannelData,
                                                 numOutputChannels, numSamples, context);
        return;
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                             numOutputChannels, numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                         device->getCurrentBufferSizeSamples());
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}

void StandalonePluginHolder::audioDeviceError (const juce::String& errorMessage)
{
    deviceFallback.deviceLost (errorMessage);
}

void StandalonePluginHolder::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (shouldMuteInput))
        muteInputOnAudioThread = (bool) shouldMuteInput.getValue();
}

void StandalonePluginHolder::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &deviceManager)
        return;

    // A device chosen in the settings that fails to open is told by the settings themselves.
    deviceFallback.checkChange (isAudioSettingsDialogOpen());
    saveAudioDeviceState();
    // An input switched off or newly remembered is watched for again.
    if (!isTimerRunning (midiReenableTimer))
        startTimer (midiReenableTimer, midiReenableIntervalMs);
}

void StandalonePluginHolder::timerCallback (int timerId)
{
    if (timerId == stateSaveTimer)
    {
        // While a bank loads, its plug-ins are still being made and the load has the turns; the next tick
        // saves the whole bank.
        if (auto* kestrova = dynamic_cast<KestrovaAudioProcessor*> (processor.get());
            kestrova == nullptr || !kestrova->getModel().getState().hasProperty (bankLoading))
            savePluginStateInBackground();
    }
    else if (timerId == midiReenableTimer)
        reenableRememberedMidiInputs();
}

void StandalonePluginHolder::reenableRememberedMidiInputs()
{
    const auto setup = settings != nullptr ? readXmlSetting (*settings, IDs::audioSetup.toString()) : nullptr;
    juce::StringArray missing;
    if (setup != nullptr && setup->hasTagName ("DEVICESETUP"))
        for (const auto* input : setup->getChildWithTagNameIterator ("MIDIINPUT"))
            if (const auto identifier = input->getStringAttribute ("identifier");
                !deviceManager.isMidiInputDeviceEnabled (identifier))
                missing.add (identifier);

    // With every remembered input on, the timer rests until the devices change again: listing the
    // devices twice a second for nothing keeps the program awake.
    if (missing.isEmpty())
    {
        stopTimer (midiReenableTimer);
        return;
    }

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (missing.contains (device.identifier))
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);
}

//==============================================================================
void StandalonePluginHolder::showAudioSettingsDialog()
{
    if (settingsDialog != nullptr)
    {
        settingsDialog->toFront (true);
        return;
    }

    // A JACK server started since the program did is found as the settings open.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (dynamic_cast<JackDeviceType*> (type) != nullptr)
            type->scanForDevices();

    auto minInputs = std::numeric_limits<int>::max(), maxInputs = 0;
    auto minOutputs = std::numeric_limits<int>::max(), maxOutputs = 0;

    if (!channelConfiguration.isEmpty())
    {
        const auto& first = channelConfiguration.getReference (0);
        minInputs = first.numIns;
        maxInputs = juce::jmax (0, (int) first.numIns);
        minOutputs = first.numOuts;
        maxOutputs = juce::jmax (0, (int) first.numOuts);
    }

    if (auto* bus = processor->getBus (true, 0))
    {
        const auto channels = bus->getDefaultLayout().size();
        minInputs = juce::jmin (minInputs, channels);
        maxInputs = juce::jmax (maxInputs, channels);
    }
    if (auto* bus = processor->getBus (false, 0))
    {
        const auto channels = bus->getDefaultLayout().size();
        minOutputs = juce::jmin (minOutputs, channels);
        maxOutputs = juce::jmax (maxOutputs, channels);
    }
    minInputs = juce::jmin (minInputs, maxInputs);
    minOutputs = juce::jmin (minOutputs, maxOutputs);

    auto* kestrova = dynamic_cast<KestrovaAudioProcessor*> (processor.get());

    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (true, false);
    auto* settingsComponent = new SettingsComponent (
        *this, deviceManager, kestrova != nullptr ? kestrova->getModel().getState() : juce::ValueTree(),
        minInputs, maxInputs, minOutputs, maxOutputs);
    viewport->setViewedComponent (settingsComponent, true);
    viewport->setSize (viewport->getScrollBarThickness() + settingsComponent->getWidth(), 550);

    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = "Audio/MIDI Settings";
    launch.dialogBackgroundColour =
        viewport->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;
    launch.content.setOwned (viewport.release());

    // The dialog deletes itself when dismissed; the safe pointer then forgets it.
    settingsDialog = launch.launchAsync();
    // The settings hold the keys from the start, so that the first Tab reaches and marks a control.
    settingsComponent->grabKeyboardFocus();

    if (kestrova != nullptr)
        kestrova->logAnalyticsEvent ("page_view", {{"page", "audio_midi_settings"}}, 4);
}

bool StandalonePluginHolder::isAudioSettingsDialogOpen() const
{
    return settingsDialog != nullptr;
}

void StandalonePluginHolder::closeAudioSettingsDialog()
{
    if (settingsDialog != nullptr)
        settingsDialog->exitModalState (0);
}

//==============================================================================
StandalonePluginHolder::SettingsComponent::SettingsComponent (
    StandalonePluginHolder& pluginHolder, juce::AudioDeviceManager& deviceManagerToUse,
    juce::ValueTree stateToUse, int minAudioInputChannels, int maxAudioInputChannels,
    int minAudioOutputChannels, int maxAudioOutputChannels)
    : owner (pluginHolder)
    , deviceManager (deviceManagerToUse)
    , deviceSelector (deviceManagerToUse, minAudioInputChannels, maxAudioInputChannels,
                      minAudioOutputChannels, maxAudioOutputChannels, true,
                      pluginHolder.processor != nullptr && pluginHolder.processor->producesMidi(), true,
                      false)
    , state (std::move (stateToUse))
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    shouldMuteButton.setClickingTogglesState (true);
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);
    deviceSelector.addComponentListener (this);

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }

    analyticsButton.setClickingTogglesState (true);
    analyticsButton.getToggleStateValue().referTo (
        state.getPropertyAsValue (IDs::analytics_enabled, nullptr, true));
    addAndMakeVisible (analyticsButton);
    addAndMakeVisible (analyticsLabel);
    analyticsLabel.attachToComponent (&analyticsButton, true);

    addChildComponent (deviceTypeNotice);
    deviceTypeNotice.setJustificationType (juce::Justification::centred);
    deviceManager.addChangeListener (this);
    updateDeviceTypeNotice();

    setSize (settingsWidth, deviceSelector.getHeight() + 42 + getNoticeHeight());
    // A device's name is all that tells the devices apart: the settings grow until each shows whole.
    const auto shortfall = widestChoiceShortfall (deviceSelector);
    if (shortfall > 0)
        setSize (settingsWidth + (int) std::ceil ((float) shortfall / boxShareOfWidth) + 1, getHeight());
}

StandalonePluginHolder::SettingsComponent::~SettingsComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (this);
    deviceManager.removeChangeListener (this);
    deviceSelector.removeComponentListener (this);
}

std::unique_ptr<juce::ComponentTraverser>
StandalonePluginHolder::SettingsComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrder> (*this, nullptr);
}

bool StandalonePluginHolder::SettingsComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::tabKey && hasKeyboardFocus (false))
        return ReadingOrder (*this, nullptr).enter (!key.getModifiers().isShiftDown());

    auto* focused = getCurrentlyFocusedComponent();
    return focused != nullptr && isParentOf (focused) && pressControl (*focused, key);
}

void StandalonePluginHolder::SettingsComponent::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr && focused == getTopLevelComponent() && focused != this)
        grabKeyboardFocus();
}

void StandalonePluginHolder::SettingsComponent::mouseDown (const juce::MouseEvent&)
{
    KestrovaLookAndFeel::showFocusMarks (*this, false);
}

void StandalonePluginHolder::SettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceTypeNotice();
}

void StandalonePluginHolder::SettingsComponent::updateDeviceTypeNotice()
{
    // Without a running server the JACK type lists no device, and the device box shows only "<< none >>".
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    const auto noJackServer = type != nullptr && type->getTypeName() == "JACK" &&
                              type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty();
    if (noJackServer == deviceTypeNotice.isVisible())
        return;

    deviceTypeNotice.setText (noJackServer ? "No JACK server is running: start one, or choose ALSA." : "",
                              juce::dontSendNotification);
    deviceTypeNotice.setVisible (noJackServer);
    setSize (getWidth(), deviceSelector.getHeight() + 21 + getNoticeHeight());
    resized();
}

int StandalonePluginHolder::SettingsComponent::getNoticeHeight() const
{
    return deviceTypeNotice.isVisible() ? deviceSelector.getItemHeight() * 3 / 2 : 0;
}

void StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    auto bounds = getLocalBounds();
    const auto itemHeight = deviceSelector.getItemHeight();
    const auto width = getWidth();

    deviceTypeNotice.setBounds (bounds.removeFromTop (juce::jmin (getNoticeHeight(), bounds.getHeight()))
                                    .withTrimmedTop (itemHeight / 2));

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const auto top = bounds.getY();
        bounds.removeFromTop (juce::jmin (itemHeight, bounds.getHeight()));
        shouldMuteButton.setBounds ((int) (0.35 * width), top + itemHeight / 2, (int) (0.6 * width),
                                    itemHeight);
    }

    const auto top = bounds.getY();
    bounds.removeFromTop (juce::jmin (itemHeight, bounds.getHeight()));
    analyticsButton.setBounds ((int) (0.35 * width), top + itemHeight / 2, (int) (0.6 * width), itemHeight);

    deviceSelector.setBounds (bounds);
}

void StandalonePluginHolder::SettingsComponent::componentMovedOrResized (juce::Component& component, bool,
                                                                         bool)
{
    if (&component == &deviceSelector)
        setSize (getWidth(), deviceSelector.getHeight() + 21 + getNoticeHeight());
}
