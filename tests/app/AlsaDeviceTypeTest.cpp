#include "app/AlsaDeviceType.h"
#include "tests/app/PipedAlsaDevice.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace
{
// ALSA's default device for as long as this lives: it plays into nothing, and its capture side reads what
// is written into a pipe that nobody writes into until told, as a device whose input gives no sound.
class SilentCaptureDevice
{
public:
    SilentCaptureDevice()
    {
        ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
        // Opened for reading first, so that the writer's open does not wait; only the writer is kept.
        const auto reader = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        ::close (reader);
        config.getFile().replaceWithText (
            "pcm.!default {\n    type asym\n    playback.pcm { type null }\n"
            "    capture.pcm {\n        type file\n        slave.pcm { type null }\n"
            "        file \"/dev/null\"\n        infile \"" +
            pipe.getFullPathName() + "\"\n        format \"raw\"\n    }\n}\n");
        previousConfig = juce::SystemStats::getEnvironmentVariable ("ALSA_CONFIG_PATH", {});
        ::setenv ("ALSA_CONFIG_PATH", config.getFile().getFullPathName().toRawUTF8(), 1);
        // A write once the device has closed the pipe fails, and does not end the test.
        previousBrokenPipe = std::signal (SIGPIPE, SIG_IGN);
    }

    ~SilentCaptureDevice()
    {
        std::signal (SIGPIPE, previousBrokenPipe);
        stopFeeding = true;
        if (feeder.joinable())
            feeder.join();
        ::close (writer);
        ::setenv ("ALSA_CONFIG_PATH", previousConfig.toRawUTF8(), 1);
        pipe.deleteFile();
    }

    // Whether a device has the pipe open to read: a pipe without readers tells its writer so.
    bool isReadByTheDevice() const
    {
        pollfd descriptor{writer, POLLOUT, 0};
        return ::poll (&descriptor, 1, 0) >= 0 && (descriptor.revents & POLLERR) == 0;
    }

    // From now on the capture side gives sound: silence, as fast as it is read.
    void feed()
    {
        feeder = std::thread (
            [this]
            {
                const std::vector<char> silence (4096, 0);
                while (!stopFeeding)
                    if (::write (writer, silence.data(), silence.size()) <= 0)
                        std::this_thread::sleep_for (std::chrono::milliseconds (2));
            });
    }

private:
    juce::File pipe = juce::File::createTempFile (".pipe");
    juce::TemporaryFile config{".conf"};
    juce::String previousConfig;
    int writer = -1;
    std::atomic<bool> stopFeeding{false};
    std::thread feeder;
    void (*previousBrokenPipe) (int) = SIG_DFL;
};

int frameworkThreadCount()
{
    auto count = 0;
    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "JUCE ALSA")
            ++count;
    return count;
}
} // namespace

// A device whose input gives no sound does not start (the framework gives up on it after 5 s). The failure
// names the device and why; its thread ends and the device is given back within moments, and once its
// input gives sound, choosing it again opens it and it plays.
TEST (AlsaDevice, ADeviceThatDidNotStartIsGivenBackAndOpensWhenChosenAgain)
{
    SilentCaptureDevice capture;
    AlsaDeviceType type;
    type.scanForDevices();
    const auto name = type.getDeviceNames (false)[type.getDefaultDeviceIndex (false)];
    const auto input = type.getDeviceNames (true)[type.getDefaultDeviceIndex (true)];
    const std::unique_ptr<juce::AudioIODevice> device (type.createDevice (name, input));
    ASSERT_NE (device, nullptr);
    ASSERT_FALSE (device->getInputChannelNames().isEmpty());

    const auto error = device->open (3, 3, 48000, 512);
    EXPECT_EQ (error,
               "\"" + name +
                   "\" could not be opened: it did not start: no sound came through it within 5 seconds");
    const auto failure = type.takeOpenFailure();
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->device, name);

    EXPECT_TRUE (messageLoop::runUntil ([&capture] { return !capture.isReadByTheDevice(); }))
        << "the device is given back";
    EXPECT_TRUE (messageLoop::runUntil ([] { return frameworkThreadCount() == 0; }))
        << "its thread has ended";

    capture.feed();
    Silence silence;
    ASSERT_EQ (device->open (3, 3, 48000, 512), "");
    device->start (&silence);
    EXPECT_TRUE (messageLoop::runUntil ([&silence] { return silence.blocks > 10; }));
    device->close();
}

// A close waits up to 2.5 s for a thread that a busy machine kept from its turn: one that is late by
// a second has ended, and its device is closed, by the time the close returns.
TEST (AlsaDevice, ACloseWaitsForAThreadThatIsLateByASecond)
{
    PipedAlsaDevice piped;
    Silence silence;
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<AlsaDeviceType>());
    ASSERT_EQ (manager.initialise (0, 2, nullptr, true), "");
    manager.addAudioCallback (&silence);
    ASSERT_TRUE (messageLoop::runUntil ([&piped] { return piped.getBytesRead() > 0; }));
    ASSERT_TRUE (piped.holdAWrite());

    std::thread late (
        [&piped]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1200));
            piped.letGo();
        });
    manager.closeAudioDevice();
    EXPECT_FALSE (piped.isOpenByTheDevice()) << "the close gave up on the thread before it ended";
    late.join();
    manager.removeAudioCallback (&silence);
}

namespace
{
// Holds the audio thread inside its first block until let go, and counts the device's starts and stops.
struct HeldCallback final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        inside = true;
        while (hold)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        for (int channel = 0; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);
        ++blocks;
        inside = false;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }

    std::atomic<bool> hold{false}, inside{false};
    std::atomic<int> blocks{0}, starts{0}, stops{0};
};
} // namespace

// A stop returns only once the audio thread has left the callback, which from then on is never called.
TEST (AlsaDevice, AStopWaitsForTheCallbackTheAudioThreadIsIn)
{
    AlsaDeviceType type;
    type.scanForDevices();
    const auto name = type.getDeviceNames (false)[type.getDefaultDeviceIndex (false)];
    const std::unique_ptr<juce::AudioIODevice> device (type.createDevice (name, {}));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open (0, 3, 48000, 512), "");
    HeldCallback callback;
    callback.hold = true;
    device->start (&callback);
    ASSERT_TRUE (messageLoop::runUntil ([&callback] { return callback.inside.load(); }));

    std::thread letGo (
        [&callback]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            callback.hold = false;
        });
    device->stop();
    EXPECT_FALSE (callback.inside) << "the stop returned while the callback ran";
    const auto blocks = callback.blocks.load();
    letGo.join();
    EXPECT_EQ (callback.stops, 1);
    device->close();
    EXPECT_EQ (callback.blocks, blocks);
}

// Every change of the device's setup stops the callback before it starts it again, so that what it
// prepared for the old setup (the processor's resources) is released each time.
TEST (AlsaDevice, EachChangeStopsTheCallbackBeforeItStartsItAgain)
{
    HeldCallback callback;
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<AlsaDeviceType>());
    ASSERT_EQ (manager.initialise (0, 2, nullptr, true), "");
    manager.addAudioCallback (&callback);
    for (const auto bufferSize : {256, 512, 1024, 256})
    {
        SCOPED_TRACE (bufferSize);
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = bufferSize;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
        EXPECT_EQ (callback.starts, callback.stops + 1);
        const auto blocks = callback.blocks.load();
        EXPECT_TRUE (messageLoop::runUntil ([&] { return callback.blocks > blocks; })) << "it plays";
    }
    manager.closeAudioDevice();
    EXPECT_EQ (callback.starts, callback.stops);
    manager.removeAudioCallback (&callback);
}
