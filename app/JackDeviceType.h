#pragma once

#include "app/DeviceOpenFailures.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The framework's JACK device type, which reaches the JACK library only while a JACK server answers. The
// library's client, opened with no server to list the devices, starts a thread that it frees when the
// thread is late (a busy machine), and the thread then runs on freed memory; under a limit on file
// sizes it also stalls the start for seconds. Whether a server answers is asked first of the rendezvous of
// each JACK implementation (jack2's, jack1's and PipeWire's), then of a short-lived child process that
// opens a client through the same library as this process would: without a server, this process runs no
// client and no thread of the library. A device whose server goes away while it plays tells its callback
// once, through `audioDeviceError`, on the message thread.
class JackDeviceType final : public juce::AudioIODeviceType,
                             public DeviceOpenFailures,
                             private juce::AudioIODeviceType::Listener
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

    // Whether the JACK server a client of this process would reach accepts one; asked without loading
    // the JACK library here.
    static bool serverAnswers();

    // What a device tells its callback when its server has gone, and why a device does not open without one.
    static constexpr auto serverGone = "the JACK server has stopped";
    static constexpr auto noServer = "no JACK server is running";

private:
    void audioDeviceListChanged() override;

    std::unique_ptr<juce::AudioIODeviceType> framework;
    bool serverFound = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDeviceType)
};
