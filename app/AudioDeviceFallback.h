#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <optional>

// Keeps sound coming from the holder's device manager. A device that cannot open, does not start or goes
// away while it plays is told once, in the log and in an alert, with the device and the reason; the last
// device that played opens again, or else the first device type's default device, and when none opens
// the settings show that nothing plays. A device the user has just chosen that fails is forgotten; one
// that was saved, or that played and went away, stays the choice saved while another plays in its place.
// Message thread.
class AudioDeviceFallback : private juce::AsyncUpdater
{
public:
    using Alert = std::function<void (const juce::String& title, const juce::String& message)>;

    AudioDeviceFallback (juce::AudioDeviceManager& manager, Alert alertToUse);
    ~AudioDeviceFallback() override;

    // After the devices were opened from the saved setup at start: what to tell the user once the window
    // shows, when the saved device did not open; logged here, not alerted.
    std::optional<juce::String> checkStart (const juce::XmlElement* savedSetup);
    // After the device manager has changed. The settings dialog tells an error of a device chosen in it
    // itself; then the failure is only logged.
    void checkChange (bool settingsToldOpenErrors);
    // The playing device has gone, for the reason given; handled in a later turn, after the device's own
    // call has returned.
    void deviceLost (const juce::String& reason);

    // The manager's state to save, with the audio device the user chose in place of the one that stands
    // in for it.
    std::unique_ptr<juce::XmlElement> stateToSave() const;

    static constexpr auto alertTitle = "Audio Device Failed";

    // Replaceable, so that tests collect alerts instead of opening windows.
    Alert alert;

private:
    struct Device
    {
        juce::String type, output, input;
        bool operator== (const Device& other) const
        {
            return type == other.type && output == other.output && input == other.input;
        }
    };
    struct Played
    {
        Device device;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };
    enum class Kept
    {
        // The user's choice failed: what plays instead becomes the choice.
        nothing,
        // The saved or playing choice failed: it stays the choice saved.
        choice
    };

    void handleAsyncUpdate() override;
    // The playing device has gone: told once, and another plays in its place while it stays the choice.
    void handleLoss (const juce::String& reason);
    std::optional<Device> playingDevice() const;
    // Opens what can play in the failed device's place and tells what happened, "could not be opened: why"
    // or "stopped: why"; the message told. The names are copies: the failed device goes on the way.
    juce::String fallBack (juce::String failedName, juce::String failedType, juce::String whatHappened,
                           Kept kept, bool alertTheUser);
    bool open (const Played& candidate, bool asChosen);
    std::optional<Played> defaultDevice() const;
    juce::AudioIODeviceType* findType (const juce::String& name) const;
    juce::String reasonForMissing (const Device& device) const;
    void forgetOpenFailures();

    juce::AudioDeviceManager& manager;
    std::optional<Played> lastPlayed;
    // The user's choice, kept while `standIn` plays in its place.
    std::unique_ptr<juce::XmlElement> keptChoice;
    std::optional<Device> standIn;
    // The device made but not opened that was last told, so that the manager's later changes do not tell it
    // again while it stays.
    std::optional<Device> toldUnopened;
    juce::String lostReason;
    // The device that told of its loss, until the loss is handled; only compared, never used.
    const juce::AudioIODevice* lostDevice = nullptr;
    // The manager's state the last time the user's own choice played.
    std::unique_ptr<juce::XmlElement> lastChosen;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceFallback)
};
