#pragma once

#include "platform/ble/BleBackend.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"

#include <juce_analytics/juce_analytics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace virtual_midi
{
class VirtualMidiPorts;
}

class BleAdapter;
class EditorLink;
class PluginWindow;

// The Bluetooth adapter as the processor sees it: a tree of type BLUETOOTH_ADAPTER that reports the
// radio's status and the devices seen, and that takes command children.
class BluetoothAdapterHandle
{
public:
    virtual ~BluetoothAdapterHandle() = default;
    virtual juce::ValueTree getTree() = 0;
    // The adapter controller connections talk through; null where there is none to talk to.
    virtual BleAdapter* getAdapter() { return nullptr; }
    // Devices that count as set to autoconnect when first seen (the simulated controller).
    virtual juce::StringArray getAutoconnectAddresses() const { return {}; }
};

// The application-update wrapper: a silent check at start-up; its destruction cleans the library up.
class ApplicationUpdate
{
public:
    virtual ~ApplicationUpdate() = default;
    virtual void checkForUpdatesWithoutWindow() = 0;
};

// Keys typed into the application that has the focus, as a mapping's key command plays them.
class KeyboardOutput
{
public:
    virtual ~KeyboardOutput() = default;
    virtual void press (const juce::KeyPress& key) = 0;
    virtual void release (const juce::KeyPress& key) = 0;
    // Lets go of every key pressed and not released yet.
    virtual void releaseHeldKeys() = 0;
    // Lets go of keys that a run of the program killed while holding them left down; called once the
    // log is open and before any key is pressed.
    virtual void releaseKeysLeftDown() {}
};

// What the processor needs of the services around it. The program uses createDefaultProcessorServices
// and the holder adds the window factories; tests hand in their own (a test plug-in format, a fake
// adapter, a capturing analytics destination).
struct ProcessorServices
{
    std::function<std::unique_ptr<BluetoothAdapterHandle>()> createBluetoothAdapter;
    std::function<std::unique_ptr<ApplicationUpdate>()> createApplicationUpdate;
    std::function<std::unique_ptr<juce::AnalyticsDestination>()> createAnalyticsDestination;
    // Formats added after the framework's defaults (the built-in instruments' format).
    std::function<void (juce::AudioPluginFormatManager&)> addPluginFormats;
    bool addDefaultPluginFormats = true;
    // The virtual MIDI driver's version text; empty when no driver is installed.
    std::function<juce::String()> queryVirtualMidiDriverVersion;
    // Where each connected controller gets its virtual MIDI ports; left empty, it gets none.
    std::shared_ptr<virtual_midi::VirtualMidiPorts> virtualMidiPorts;
    // The device manager of the holder that plays the processor, once it exists.
    std::function<juce::AudioDeviceManager*()> findHostDeviceManager;
    // Installs the process-wide crash handler with the log as its sink.
    std::function<void()> installCrashHandler;
    // The window code above the processor: the look-and-feel the processor owns and makes the
    // default, and its editor. Without them the processor runs headless.
    std::function<std::unique_ptr<juce::LookAndFeel>()> createLookAndFeel;
    std::function<juce::AudioProcessorEditor*(juce::AudioProcessor&, EditorLink&)> createEditor;
    // The window of a new plug-in node, hidden, for the preset that plays it.
    std::function<std::unique_ptr<PluginWindow> (const juce::ValueTree& preset,
                                                 juce::AudioProcessorGraph::Node::Ptr node)>
        createPluginWindow;
    // Tells the user of a failure without waiting for an answer; without it failures are only logged.
    std::function<void (const juce::String& title, const juce::String& message)> alertUser;
    // Where posted and delayed work runs and the time it is due by: the message thread and the
    // system clock when left empty; tests step a manual clock and pump a manual executor.
    std::shared_ptr<ble::Clock> clock;
    std::shared_ptr<ble::Executor> executor;
    // Where key commands go; left empty, they are dropped with one log line.
    std::shared_ptr<KeyboardOutput> keyboard;
};

ProcessorServices createDefaultProcessorServices();

// Key commands typed on this desktop through the keyboard functions. With a record file, the keys held
// down are named beside it, in a record of this display, while any is, and releaseKeysLeftDown lets go
// of those a killed run on this display named; a record that cannot be written is told once through
// alertUser, since nothing then lets go of the keys after a crash.
std::shared_ptr<KeyboardOutput> createDesktopKeyboard (
    const juce::File& heldKeysRecord = {},
    std::function<void (const juce::String& title, const juce::String& message)> alertUser = {});

// Gives connected controllers their virtual MIDI ports on the ALSA sequencer of that name. When it
// cannot be opened, the processor logs why as it starts, and controllers get no ports.
void useAlsaVirtualMidi (ProcessorServices& services, const juce::String& sequencerName = "default");

// The adapter on a backend, executor and clock that the caller keeps alive for as long as the handle.
std::unique_ptr<BluetoothAdapterHandle> createBluetoothAdapterHandle (ble::Backend& backend,
                                                                      ble::Executor& executor,
                                                                      ble::Clock& clock,
                                                                      juce::StringArray autoconnect = {});
