#include "app/AlsaDeviceType.h"

#include "core/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Longer than the framework's ALSA thread waits for a device that gives no sign of life (2 s), so that
// a thread which only had that wait to finish ends within it.
constexpr int threadEndMs = 2500;
// What the framework's ALSA device says when its thread has not called back in time: that thread may run
// on, playing silence.
constexpr auto threadDidNotStart = "device didn't start";
constexpr auto didNotStart = "it did not start: no sound came through it within 5 seconds";
// The name the framework gives its ALSA thread, by which a thread it keeps out of reach is found.
constexpr auto frameworkThreadName = "JUCE ALSA";
constexpr int endingRetryMs = 20;

// The framework's ALSA threads that run now, by their task ids.
std::vector<pid_t> frameworkThreads()
{
    std::vector<pid_t> threads;
    auto* folder = ::opendir ("/proc/self/task");
    if (folder == nullptr)
        return threads;
    while (const auto* entry = ::readdir (folder))
    {
        const auto task = std::atoi (entry->d_name);
        if (task <= 0)
            continue;
        const auto name =
            juce::File ("/proc/self/task/" + juce::String (task) + "/comm").loadFileAsString().trim();
        if (name == frameworkThreadName)
            threads.push_back (task);
    }
    ::closedir (folder);
    return threads;
}

bool taskRuns (pid_t task)
{
    return ::syscall (SYS_tgkill, ::getpid(), task, 0) == 0;
}

// On the thread it interrupts: asks the framework's thread to end, and breaks a read or a write it waits in
// (a restarted call would wait on).
void askToEnd (int)
{
    const auto savedError = errno;
    if (auto* thread = juce::Thread::getCurrentThread())
        thread->signalThreadShouldExit();
    errno = savedError;
}

// The signal that asks a framework thread to end; none when the program uses it for something else.
int endingSignal()
{
    static const int number = []
    {
        const auto candidate = SIGRTMIN + 4;
        struct sigaction current
        {
        };
        if (::sigaction (candidate, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return -1;
        struct sigaction action
        {
        };
        action.sa_handler = askToEnd;
        sigemptyset (&action.sa_mask);
        action.sa_flags = 0;
        return ::sigaction (candidate, &action, nullptr) == 0 ? candidate : -1;
    }();
    return number;
}

void clearOutputs (float* const* outputChannelData, int numOutputChannels, int numSamples)
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
}

// The framework device's one callback from its opening to its close. It passes the audio on to the
// callback started, learns the device's thread at the first call, and ends that thread when asked.
class Relay final : public juce::AudioIODeviceCallback
{
public:
    // Message thread: the audio goes to the callback; silence while none is attached.
    void attach (juce::AudioIODeviceCallback* callback) noexcept { target = callback; }

    // Message thread: the callback attached until now, once the audio thread has left it.
    juce::AudioIODeviceCallback* detach() noexcept
    {
        auto* previous = target.exchange (nullptr);
        while (insideTarget)
            juce::Thread::sleep (1);
        return previous;
    }

    bool isAttached() const noexcept { return target != nullptr; }

    // Message thread: the thread ends at its next turn, before it reads or writes again.
    void endThread() noexcept
    {
        ending = true;
        if (auto* thread = audioThread.load())
            thread->signalThreadShouldExit();
    }

    // Whether the thread has ended within the time; a negative time waits as long as that takes. A thread
    // that has never called back is not known, and so not known to have ended.
    bool waitForThreadEnd (int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();
        if (!threadKnown.wait (timeoutMs))
            return false;
        const auto left = juce::jmax (0, timeoutMs - (int) (juce::Time::getMillisecondCounter() - start));
        return audioThread.load()->waitForThreadToExit (timeoutMs < 0 ? -1 : left);
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        if (audioThread.load() == nullptr)
            if (auto* thread = juce::Thread::getCurrentThread())
            {
                audioThread = thread;
                threadKnown.signal();
            }

        if (ending)
        {
            if (auto* thread = audioThread.load())
                thread->signalThreadShouldExit();
            clearOutputs (outputChannelData, numOutputChannels, numSamples);
            return;
        }

        // Set before the target is read: detach() then either finds it set or the audio thread finds no
        // target.
        insideTarget = true;
        if (auto* callback = target.load())
            callback->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                        numOutputChannels, numSamples, context);
        else
            clearOutputs (outputChannelData, numOutputChannels, numSamples);
        insideTarget = false;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

private:
    std::atomic<juce::AudioIODeviceCallback*> target{nullptr};
    std::atomic<bool> insideTarget{false};
    std::atomic<bool> ending{false};
    std::atomic<juce::Thread*> audioThread{nullptr};
    juce::WaitableEvent threadKnown{true};
};

// A framework device and the relay it plays through; the device goes first.
struct FrameworkDevice
{
    std::unique_ptr<Relay> relay = std::make_unique<Relay>();
    std::unique_ptr<juce::AudioIODevice> device;
};

// Closes the device on a thread of its own once the device's thread has ended, however late that is;
// until then the device stays open.
void closeAfterItsThread (std::unique_ptr<FrameworkDevice> framework)
{
    auto* held = framework.release();
    try
    {
        std::thread (
            [held]
            {
                const std::unique_ptr<FrameworkDevice> owned (held);
                owned->relay->waitForThreadEnd (-1);
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread to wait with: the device stays open for the rest of the run.
    }
}

// A device that did not start: its thread, which never called back, is asked to end until it has, and then
// the device is closed, on a thread of its own.
void closeAfterUnstartedThreads (std::unique_ptr<FrameworkDevice> framework, std::vector<pid_t> threads)
{
    auto* held = framework.release();
    const auto signal = endingSignal();
    try
    {
        std::thread (
            [held, threads, signal]
            {
                const std::unique_ptr<FrameworkDevice> owned (held);
                for (;;)
                {
                    auto running = false;
                    for (const auto task : threads)
                        if (taskRuns (task))
                        {
                            running = true;
                            if (signal > 0)
                                ::syscall (SYS_tgkill, ::getpid(), task, signal);
                        }
                    if (!running)
                        break;
                    juce::Thread::sleep (endingRetryMs);
                }
                // No thread of the device runs: the framework's close has nothing to wait for.
                owned->device->close();
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread to wait with: the device stays open for the rest of the run.
    }
}

// A framework ALSA device under its own name and type, which ends the device's thread before it closes
// the sound device.
class ThreadEndingDevice final : public juce::AudioIODevice
{
public:
    ThreadEndingDevice (juce::AudioIODeviceType& frameworkType, DeviceOpenFailures& failuresToUse,
                        const juce::String& outputName, const juce::String& inputName,
                        std::unique_ptr<juce::AudioIODevice> device)
        : juce::AudioIODevice (device->getName(), device->getTypeName())
        , type (frameworkType)
        , failures (failuresToUse)
        , outputDeviceName (outputName)
        , inputDeviceName (inputName)
        , framework (std::make_unique<FrameworkDevice>())
    {
        framework->device = std::move (device);
    }

    ~ThreadEndingDevice() override { close(); }

    // The framework's device, for its type to recognise; none while a device left to its thread has not
    // been replaced.
    juce::AudioIODevice* getFrameworkDevice() const noexcept
    {
        return framework != nullptr ? framework->device.get() : nullptr;
    }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        close();
        if (framework == nullptr)
            if (auto* device = type.createDevice (outputDeviceName, inputDeviceName))
            {
                framework = std::make_unique<FrameworkDevice>();
                framework->device.reset (device);
            }
        if (framework == nullptr)
            return failed ("it is not present");

        framework->relay = std::make_unique<Relay>();
        const auto before = frameworkThreads();
        const auto error =
            framework->device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
        if (error.isEmpty())
        {
            framework->device->start (framework->relay.get());
            return {};
        }
        if (error != threadDidNotStart)
            return failed (error);

        auto started = frameworkThreads();
        started.erase (
            std::remove_if (started.begin(), started.end(),
                            [&before] (pid_t task)
                            { return std::find (before.begin(), before.end(), task) != before.end(); }),
            started.end());
        closeAfterUnstartedThreads (std::move (framework), std::move (started));
        return failed (didNotStart);
    }

    void close() override
    {
        stop();
        if (framework == nullptr)
            return;

        if (framework->device->isOpen())
        {
            framework->relay->endThread();
            if (!framework->relay->waitForThreadEnd (threadEndMs))
            {
                logMessage (
                    "The sound device's thread has not ended in {} ms; the device is closed once it has",
                    threadEndMs);
                closeAfterItsThread (std::move (framework));
                return;
            }
        }
        // Its thread has ended: the framework's close has nothing to wait for.
        framework->device->close();
    }

    bool isOpen() override { return framework != nullptr && framework->device->isOpen(); }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (!isOpen())
            return;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        framework->relay->attach (callback);
    }

    void stop() override
    {
        if (framework != nullptr)
            if (auto* previous = framework->relay->detach())
                previous->audioDeviceStopped();
    }

    bool isPlaying() override
    {
        return isOpen() && framework->relay->isAttached() && framework->device->isPlaying();
    }

    juce::String getLastError() override
    {
        return framework != nullptr ? framework->device->getLastError() : "";
    }

    juce::StringArray getOutputChannelNames() override
    {
        return framework != nullptr ? framework->device->getOutputChannelNames() : juce::StringArray();
    }

    juce::StringArray getInputChannelNames() override
    {
        return framework != nullptr ? framework->device->getInputChannelNames() : juce::StringArray();
    }

    juce::Array<double> getAvailableSampleRates() override
    {
        return framework != nullptr ? framework->device->getAvailableSampleRates() : juce::Array<double>();
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        return framework != nullptr ? framework->device->getAvailableBufferSizes() : juce::Array<int>();
    }

    int getDefaultBufferSize() override
    {
        return framework != nullptr ? framework->device->getDefaultBufferSize() : 0;
    }

    int getCurrentBufferSizeSamples() override
    {
        return framework != nullptr ? framework->device->getCurrentBufferSizeSamples() : 0;
    }

    double getCurrentSampleRate() override
    {
        return framework != nullptr ? framework->device->getCurrentSampleRate() : 0.0;
    }

    int getCurrentBitDepth() override
    {
        return framework != nullptr ? framework->device->getCurrentBitDepth() : 0;
    }

    juce::BigInteger getActiveOutputChannels() const override
    {
        return framework != nullptr ? framework->device->getActiveOutputChannels() : juce::BigInteger();
    }

    juce::BigInteger getActiveInputChannels() const override
    {
        return framework != nullptr ? framework->device->getActiveInputChannels() : juce::BigInteger();
    }

    int getOutputLatencyInSamples() override
    {
        return framework != nullptr ? framework->device->getOutputLatencyInSamples() : 0;
    }

    int getInputLatencyInSamples() override
    {
        return framework != nullptr ? framework->device->getInputLatencyInSamples() : 0;
    }

    int getXRunCount() const noexcept override
    {
        return framework != nullptr ? framework->device->getXRunCount() : 0;
    }

private:
    // The error the manager gets, with the device's name; its reason is kept for the holder to tell.
    juce::String failed (const juce::String& reason)
    {
        failures.recordOpenFailure (getName(), reason);
        return "\"" + getName() + "\" could not be opened: " + reason;
    }

    juce::AudioIODeviceType& type;
    DeviceOpenFailures& failures;
    const juce::String outputDeviceName, inputDeviceName;
    std::unique_ptr<FrameworkDevice> framework;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadEndingDevice)
};
} // namespace

AlsaDeviceType::AlsaDeviceType()
    : juce::AudioIODeviceType ("ALSA")
    , framework (juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
{
    framework->addListener (this);
}

AlsaDeviceType::~AlsaDeviceType()
{
    framework->removeListener (this);
}

void AlsaDeviceType::scanForDevices()
{
    framework->scanForDevices();
}

juce::StringArray AlsaDeviceType::getDeviceNames (bool wantInputNames) const
{
    return framework->getDeviceNames (wantInputNames);
}

int AlsaDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return framework->getDefaultDeviceIndex (forInput);
}

int AlsaDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* ending = dynamic_cast<ThreadEndingDevice*> (device))
        device = ending->getFrameworkDevice();
    return device != nullptr ? framework->getIndexOfDevice (device, asInput) : -1;
}

bool AlsaDeviceType::hasSeparateInputsAndOutputs() const
{
    return framework->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* AlsaDeviceType::createDevice (const juce::String& outputDeviceName,
                                                   const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (framework->createDevice (outputDeviceName, inputDeviceName));
    if (device == nullptr)
        return nullptr;
    return new ThreadEndingDevice (*framework, *this, outputDeviceName, inputDeviceName, std::move (device));
}

void AlsaDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
