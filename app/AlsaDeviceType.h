#pragma once

#include "app/DeviceOpenFailures.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The framework's ALSA device type, with the same devices under the same names, each of which closes the
// sound device only once the device's audio thread has ended. The framework's own close waits 400 ms for
// a thread that is inside a read or a write and then closes the device under it, which aborts the program
// when that thread merely had no turn meanwhile (a busy machine). A thread that does not end in time is
// left to end on its own turn, and its device is closed after it. The thread of a device that did not start
// (the framework gives up on it after 5 s) is asked to end too, and its device closed after it, so that
// the device is free again within moments. A device that does not open tells why through
// `DeviceOpenFailures`.
class AlsaDeviceType final : public juce::AudioIODeviceType,
                             public DeviceOpenFailures,
                             private juce::AudioIODeviceType::Listener
{
public:
    AlsaDeviceType();
    ~AlsaDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override;

    std::unique_ptr<juce::AudioIODeviceType> framework;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaDeviceType)
};
