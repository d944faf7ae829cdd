#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// ALSA's default output for as long as this lives: a device that writes what it plays into a pipe, which
// a reader here empties. Held, the reader stops until the pipe is full, so that the device's thread waits
// inside a write until it is let go, as a thread that a stuck sound server holds.
class PipedAlsaDevice
{
public:
    PipedAlsaDevice()
    {
        ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
        readEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        config.getFile().replaceWithText ("pcm.!default {\n    type file\n    slave { pcm { type null } }\n"
                                          "    file \"" +
                                          pipe.getFullPathName() + "\"\n    format \"raw\"\n}\n");
        previousConfig = juce::SystemStats::getEnvironmentVariable ("ALSA_CONFIG_PATH", {});
        ::setenv ("ALSA_CONFIG_PATH", config.getFile().getFullPathName().toRawUTF8(), 1);
        reader = std::thread ([this] { read(); });
    }

    ~PipedAlsaDevice()
    {
        stopReading = true;
        reader.join();
        ::close (readEnd);
        ::setenv ("ALSA_CONFIG_PATH", previousConfig.toRawUTF8(), 1);
        pipe.deleteFile();
    }

    // Stops reading until the pipe is full and then until let go, at most for the bound that keeps a
    // test from hanging; false when the pipe never filled.
    bool holdAWrite()
    {
        heldUntil = std::numeric_limits<juce::uint32>::max();
        held = true;
        const auto capacity = ::fcntl (readEnd, F_GETPIPE_SZ);
        for (auto tries = 0; bytesInPipe() < capacity; ++tries)
        {
            if (tries == 3000)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        heldUntil = juce::Time::getMillisecondCounter() + (juce::uint32) holdBoundMs;
        return true;
    }

    void letGo() { held = false; }

    // Whether a write is held still.
    bool isHolding() const { return held; }

    // Whether the device has played and then been closed: every writer of the pipe has gone.
    bool closedAfterPlaying() const { return writersGone; }

    long getBytesRead() const { return bytesRead; }

    // Whether the sound device still has the pipe open: a descriptor of this process other than the
    // reader's own leads to it.
    bool isOpenByTheDevice() const
    {
        for (const auto& link : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
            if (link.getFileName().getIntValue() != readEnd && link.getLinkedTarget() == pipe)
                return true;
        return false;
    }

private:
    static constexpr int holdBoundMs = 20000;

    int bytesInPipe() const
    {
        int bytes = 0;
        ::ioctl (readEnd, FIONREAD, &bytes);
        return bytes;
    }

    void read()
    {
        char bytes[4096];
        while (!stopReading)
        {
            if (held && juce::Time::getMillisecondCounter() < heldUntil)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                continue;
            }
            held = false;
            const auto got = ::read (readEnd, bytes, sizeof (bytes));
            if (got > 0)
                bytesRead += got;
            else
            {
                // An end of the file before the first bytes only says that the device is not open yet.
                writersGone = got == 0 && bytesRead > 0;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }
    }

    juce::File pipe = juce::File::createTempFile (".pipe");
    juce::TemporaryFile config{".conf"};
    juce::String previousConfig;
    int readEnd = -1;
    std::atomic<bool> held{false};
    std::atomic<juce::uint32> heldUntil{std::numeric_limits<juce::uint32>::max()};
    std::atomic<long> bytesRead{0};
    std::atomic<bool> writersGone{false};
    std::atomic<bool> stopReading{false};
    std::thread reader;
};
