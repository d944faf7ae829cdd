#include "app/AlsaDeviceType.h"
#include "tests/app/PipedAlsaDevice.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace
{
// Plays silence and counts its blocks.
struct Silence final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> blocks{0};
};
} // namespace

// The device's thread, held inside a write: whichever way the device goes, that does not wait for the
// write, the device is closed only once the thread has left it, and a device opened afresh plays.
TEST (AlsaDevice, IsNeverClosedUnderItsThreadNorWaitedForWithoutEnd)
{
    struct Case
    {
        const char* what;
        std::function<void (std::unique_ptr<juce::AudioDeviceManager>&)> act;
        bool playsOn;
    };
    const Case cases[] = {
        {"closed", [] (auto& manager) { manager->closeAudioDevice(); }, false},
        {"its manager ends", [] (auto& manager) { manager.reset(); }, false},
        {"another buffer size chosen",
         [] (auto& manager)
         {
             auto setup = manager->getAudioDeviceSetup();
             setup.bufferSize = setup.bufferSize == 256 ? 512 : 256;
             EXPECT_EQ (manager->setAudioDeviceSetup (setup, true), "");
         },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PipedAlsaDevice piped;
        Silence silence;
        auto manager = std::make_unique<juce::AudioDeviceManager>();
        manager->addAudioDeviceType (std::make_unique<AlsaDeviceType>());
        ASSERT_EQ (manager->initialise (0, 2, nullptr, true), "");
        manager->addAudioCallback (&silence);
        ASSERT_TRUE (messageLoop::runUntil ([&piped] { return piped.getBytesRead() > 0; }));
        ASSERT_TRUE (piped.holdAWrite());

        c.act (manager);

        EXPECT_TRUE (piped.isHolding()) << "the device waited for the write";
        EXPECT_FALSE (piped.closedAfterPlaying());
        piped.letGo();
        if (c.playsOn)
        {
            const auto blocks = silence.blocks.load();
            const auto bytes = piped.getBytesRead();
            EXPECT_TRUE (messageLoop::runUntil (
                [&] { return silence.blocks > blocks + 10 && piped.getBytesRead() > bytes; }));
            EXPECT_TRUE (manager->getCurrentAudioDevice()->isPlaying());
            manager->removeAudioCallback (&silence);
        }
        else
            EXPECT_TRUE (messageLoop::runUntil ([&piped] { return piped.closedAfterPlaying(); }));
    }
}
