#include "app/AudioDeviceFallback.h"

#include "app/DeviceOpenFailures.h"
#include "app/JackDeviceType.h"
#include "core/Log.h"

namespace
{
// The attributes of a saved setup that choose the audio device and how it plays; the MIDI choices beside
// them are the manager's.
constexpr const char* audioAttributes[] = {
    "deviceType",      "audioDeviceName",       "audioOutputDeviceName", "audioInputDeviceName",
    "audioDeviceRate", "audioDeviceBufferSize", "audioDeviceInChans",    "audioDeviceOutChans"};

// Where the framework opened a device without its output, which offers no channels, without a word.
constexpr auto noChannels = "its output offers no channels that could be opened";

juce::String describe (const juce::String& name, const juce::String& type)
{
    return "\"" + name + "\" (" + type + ")";
}
} // namespace

AudioDeviceFallback::AudioDeviceFallback (juce::AudioDeviceManager& managerToUse, Alert alertToUse)
    : alert (std::move (alertToUse))
    , manager (managerToUse)
{
}

AudioDeviceFallback::~AudioDeviceFallback()
{
    cancelPendingUpdate();
}

std::optional<AudioDeviceFallback::Device> AudioDeviceFallback::playingDevice() const
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen())
        return std::nullopt;
    // A device whose output offers no channels opens without it, and plays nothing. (A JACK device's
    // channels become active only once the server has connected its ports.)
    const auto setup = manager.getAudioDeviceSetup();
    if (setup.outputDeviceName.isNotEmpty() && device->getOutputChannelNames().isEmpty())
        return std::nullopt;
    return Device{device->getTypeName(), setup.outputDeviceName, setup.inputDeviceName};
}

std::optional<juce::String> AudioDeviceFallback::checkStart (const juce::XmlElement* savedSetup)
{
    if (const auto playing = playingDevice())
        lastPlayed = Played{*playing, manager.getAudioDeviceSetup()};
    if (savedSetup == nullptr || !savedSetup->hasTagName ("DEVICESETUP"))
        return std::nullopt;

    const auto both = savedSetup->getStringAttribute ("audioDeviceName");
    const Device wanted{savedSetup->getStringAttribute ("deviceType"),
                        both.isNotEmpty() ? both : savedSetup->getStringAttribute ("audioOutputDeviceName"),
                        both.isNotEmpty() ? both : savedSetup->getStringAttribute ("audioInputDeviceName")};
    if (wanted.output.isEmpty() && wanted.input.isEmpty())
        return std::nullopt;
    if (const auto playing = playingDevice();
        playing && (wanted.type.isEmpty() || playing->type == wanted.type) &&
        playing->output == wanted.output && playing->input == wanted.input)
        return std::nullopt;

    std::optional<DeviceOpenFailure> failure;
    if (auto* failures = dynamic_cast<DeviceOpenFailures*> (findType (wanted.type)))
        failure = failures->takeOpenFailure();
    keptChoice = std::make_unique<juce::XmlElement> (*savedSetup);
    return fallBack (wanted.output.isNotEmpty() ? wanted.output : wanted.input, wanted.type,
                     "could not be opened: " + (failure ? failure->reason : reasonForMissing (wanted)),
                     Kept::choice, false);
}

void AudioDeviceFallback::checkChange (bool settingsToldOpenErrors)
{
    if (const auto playing = playingDevice())
    {
        lastPlayed = Played{*playing, manager.getAudioDeviceSetup()};
        toldUnopened.reset();
        // Another device than the one standing in: the user has chosen anew.
        if (standIn && !(*standIn == *playing))
        {
            keptChoice.reset();
            standIn.reset();
        }
        if (!standIn)
            lastChosen = manager.createStateXml();
        return;
    }

    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && lastPlayed)
    {
        // The device that played has closed without the manager closing it: it went away.
        const auto setup = manager.getAudioDeviceSetup();
        if (lastPlayed->device ==
            Device{device->getTypeName(), setup.outputDeviceName, setup.inputDeviceName})
        {
            handleLoss (dynamic_cast<JackDeviceType*> (type) != nullptr ? JackDeviceType::serverGone
                                                                        : "it stopped");
            return;
        }
    }
    auto* failures = dynamic_cast<DeviceOpenFailures*> (type);
    const auto failure = failures != nullptr ? failures->takeOpenFailure() : std::nullopt;
    if (auto* device = manager.getCurrentAudioDevice())
    {
        // Made but not opened, or opened without its output: the framework found none of its channels.
        const auto setup = manager.getAudioDeviceSetup();
        const Device unopened{type->getTypeName(), setup.outputDeviceName, setup.inputDeviceName};
        if (toldUnopened && *toldUnopened == unopened)
            return;
        toldUnopened = unopened;
        fallBack (device->getName(), type->getTypeName(),
                  "could not be opened: " + (failure ? failure->reason : juce::String (noChannels)),
                  Kept::nothing, true);
        return;
    }
    if (failure)
        fallBack (failure->device, type->getTypeName(), "could not be opened: " + failure->reason,
                  Kept::nothing, !settingsToldOpenErrors);
}

void AudioDeviceFallback::deviceLost (const juce::String& reason)
{
    lostReason = reason;
    lostDevice = manager.getCurrentAudioDevice();
    triggerAsyncUpdate();
}

void AudioDeviceFallback::handleAsyncUpdate()
{
    // Told already when the manager's change came first, and replaced since.
    if (lostDevice != nullptr && manager.getCurrentAudioDevice() == lostDevice)
        handleLoss (lostReason);
    lostDevice = nullptr;
}

void AudioDeviceFallback::handleLoss (const juce::String& reason)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    if (keptChoice == nullptr)
        keptChoice = lastChosen != nullptr ? std::make_unique<juce::XmlElement> (*lastChosen)
                                           : manager.createStateXml();
    fallBack (device->getName(), device->getTypeName(), "stopped: " + reason, Kept::choice, true);
}

juce::String AudioDeviceFallback::fallBack (juce::String failedName, juce::String failedType,
                                            juce::String whatHappened, Kept kept, bool alertTheUser)
{
    const auto isFailed = [&] (const Played& candidate)
    {
        return candidate.device.type == failedType &&
               (candidate.device.output == failedName ||
                (candidate.device.output.isEmpty() && candidate.device.input == failedName));
    };

    std::optional<Played> played;
    for (const auto& candidate : {lastPlayed, defaultDevice()})
        if (candidate && !isFailed (*candidate) && open (*candidate, kept == Kept::nothing))
        {
            played = candidate;
            break;
        }
    // What failed on the way has been tried in place of the failed device, not chosen.
    forgetOpenFailures();

    auto message = "The audio device " + describe (failedName, failedType) + " " + whatHappened + ".";
    if (played)
    {
        lastPlayed = played;
        message << " "
                << describe (played->device.output.isNotEmpty() ? played->device.output
                                                                : played->device.input,
                             played->device.type)
                << " plays in its place.";
    }
    else
    {
        // Told now, and not again while the failed device stays the manager's.
        if (lastPlayed && isFailed (*lastPlayed))
            lastPlayed.reset();
        message << " Nothing plays: choose a device in the Audio/MIDI Settings.";
    }
    if (kept == Kept::choice)
    {
        standIn = played ? std::optional<Device> (played->device) : std::nullopt;
        message << " It stays your choice for the next start.";
    }

    logMessage (message);
    if (alertTheUser && alert != nullptr)
        alert (alertTitle, message);
    return message;
}

bool AudioDeviceFallback::open (const Played& candidate, bool asChosen)
{
    if (manager.getCurrentAudioDeviceType() != candidate.device.type)
    {
        // Closed first, so that the manager does not pause for the device it would close.
        manager.closeAudioDevice();
        manager.setCurrentAudioDeviceType (candidate.device.type, asChosen);
    }
    const auto error = manager.setAudioDeviceSetup (candidate.setup, asChosen);
    const auto playing = playingDevice();
    return error.isEmpty() && playing && *playing == candidate.device;
}

std::optional<AudioDeviceFallback::Played> AudioDeviceFallback::defaultDevice() const
{
    const auto& types = manager.getAvailableDeviceTypes();
    if (types.isEmpty())
        return std::nullopt;
    auto* type = types.getFirst();
    type->scanForDevices();
    Played played;
    played.device.type = type->getTypeName();
    played.device.output = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
    played.device.input = type->getDeviceNames (true)[type->getDefaultDeviceIndex (true)];
    played.setup.outputDeviceName = played.device.output;
    played.setup.inputDeviceName = played.device.input;
    if (played.device.output.isEmpty() && played.device.input.isEmpty())
        return std::nullopt;
    return played;
}

juce::AudioIODeviceType* AudioDeviceFallback::findType (const juce::String& name) const
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;
    return nullptr;
}

juce::String AudioDeviceFallback::reasonForMissing (const Device& device) const
{
    auto* type = findType (device.type);
    if (type == nullptr)
        return "this kind of device is not available here";
    if (dynamic_cast<JackDeviceType*> (type) != nullptr && type->getDeviceNames().isEmpty())
        return JackDeviceType::noServer;
    return "it is not present";
}

void AudioDeviceFallback::forgetOpenFailures()
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (auto* failures = dynamic_cast<DeviceOpenFailures*> (type))
            failures->takeOpenFailure();
}

std::unique_ptr<juce::XmlElement> AudioDeviceFallback::stateToSave() const
{
    auto state = manager.createStateXml();
    if (keptChoice == nullptr)
        return state;
    if (state == nullptr)
        state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    for (const auto* attribute : audioAttributes)
    {
        state->removeAttribute (attribute);
        if (keptChoice->hasAttribute (attribute))
            state->setAttribute (attribute, keptChoice->getStringAttribute (attribute));
    }
    return state;
}
