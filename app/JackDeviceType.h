#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The framework's JACK device type, which reaches the JACK library only while a JACK server answers. The
// library's client, opened with no server to list the devices, starts a thread that it frees when the
// thread is late (a busy machine), and the thread then runs on freed memory; under a limit on file
// sizes it also stalls the start for seconds. Without a server the type lists no device.
class JackDeviceType final : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener
{
public:
    JackDeviceType();
    ~JackDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    // None when no server answers now, though one did at the last scan.
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    // Whether the JACK server a client of this process would reach accepts a connection; asked of its
    // socket, without the JACK library.
    static bool serverAnswers();

private:
    void audioDeviceListChanged() override;

    std::unique_ptr<juce::AudioIODeviceType> framework;
    bool serverFound = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDeviceType)
};
