#include "app/JackDeviceType.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Where each implementation's client finds its server, as their documentation and running servers show
// it: jack2 a socket per server in the folder, jack1 a folder per user and server there, PipeWire a
// socket named after its remote in the user's runtime folder.
constexpr auto jackFolder = "/dev/shm";
constexpr auto defaultServerName = "default";
constexpr auto defaultPipewireRemote = "pipewire-0";

// The argument that makes the program's binary answer whether a JACK server takes a client, instead of
// starting; and how long that answer may take before the server counts as not answering (one that
// accepts on its socket and then hangs).
constexpr auto askingArgument = "--kestrova-ask-jack-server";
constexpr int answerTimeoutMs = 10000;
constexpr auto clientName = "Kestrova";

// The variable's bytes as they stand: the framework's text conversion of an environment variable
// overruns on some malformed ones.
std::string environmentText (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? value : "";
}

bool socketAnswers (const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.data(), path.size());

    const auto descriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    // A server whose queue of connections is full still runs.
    const auto answered =
        ::connect (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 ||
        errno == EAGAIN;
    ::close (descriptor);
    return answered;
}

std::vector<std::string> rendezvousPaths()
{
    const auto named = environmentText ("JACK_DEFAULT_SERVER");
    const auto server = named.empty() ? std::string (defaultServerName) : named;
    // A server shared between users leaves the user's id out of its names.
    const auto shared = std::getenv ("JACK_PROMISCUOUS_SERVER") != nullptr;
    const auto user = std::to_string (::getuid());
    const std::string folder = jackFolder;

    std::vector<std::string> paths{folder + "/jack_" + server + (shared ? "" : "_" + user) + "_0",
                                   folder + (shared ? "/jack/" : "/jack-" + user + "/") + server + "/jack_0"};

    // PipeWire's remote is a name in the runtime folder, or a path; a JACK server's name may name it too.
    const auto remote = environmentText ("PIPEWIRE_REMOTE");
    std::vector<std::string> remotes{remote.empty() ? defaultPipewireRemote : remote};
    if (!named.empty())
        remotes.push_back (named);
    for (const auto& name : remotes)
    {
        if (name.front() == '/')
        {
            paths.push_back (name);
            continue;
        }
        for (const auto* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"})
            if (const auto runtime = environmentText (variable); !runtime.empty())
                paths.push_back (runtime + "/" + name);
    }
    return paths;
}

bool someRendezvousAnswers()
{
    for (const auto& path : rendezvousPaths())
        if (socketAnswers (path))
            return true;
    return false;
}

// ---- In the child process: an ordinary program that runs nothing of ours ----

// Loads the JACK library as the framework does and opens and closes a client; 0 when the client opened.
int openAClient()
{
    auto* library = ::dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        library = ::dlopen ("libjack.so", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return 1;

    auto* open = reinterpret_cast<decltype (&::jack_client_open)> (::dlsym (library, "jack_client_open"));
    auto* close = reinterpret_cast<decltype (&::jack_client_close)> (::dlsym (library, "jack_client_close"));
    if (open == nullptr || close == nullptr)
        return 1;

    jack_status_t status{};
    auto* client = open (clientName, JackNoStartServer, &status);
    if (client == nullptr)
        return 1;
    close (client);
    return 0;
}

// Before any other initialiser of the program: the asked process must not start the program.
__attribute__ ((constructor (102))) void answerWhenAsked (int argc, char** argv, char**)
{
    if (argc >= 2 && std::strcmp (argv[1], askingArgument) == 0)
        ::_exit (openAClient());
}

// ---- In the program ----

bool exitedWell (pid_t child)
{
    timespec start{};
    ::clock_gettime (CLOCK_MONOTONIC, &start);
    for (;;)
    {
        int status = 0;
        const auto waited = ::waitpid (child, &status, WNOHANG);
        if (waited == child)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        if (waited < 0 && errno != EINTR)
            return false;

        timespec now{};
        ::clock_gettime (CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > answerTimeoutMs)
        {
            ::kill (child, SIGKILL);
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
                ;
            return false;
        }
        const timespec pause{0, 2000000};
        ::nanosleep (&pause, nullptr);
    }
}

// A crash or a hang of the library then ends only the child; what the library prints goes nowhere.
bool aChildOpensAClient()
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    for (const auto descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::posix_spawn_file_actions_addopen (&actions, descriptor, "/dev/null", O_RDWR, 0);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init (&attributes);
    sigset_t none;
    sigemptyset (&none);
    ::posix_spawnattr_setsigmask (&attributes, &none);
    ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);

    // execve takes its arguments as writable but does not write them.
    std::array<char*, 3> arguments{const_cast<char*> ("kestrova-jack-question"),
                                   const_cast<char*> (askingArgument), nullptr};
    pid_t child = -1;
    const auto spawned =
        ::posix_spawn (&child, "/proc/self/exe", &actions, &attributes, arguments.data(), environ) == 0;
    ::posix_spawnattr_destroy (&attributes);
    ::posix_spawn_file_actions_destroy (&actions);
    return spawned && exitedWell (child);
}

// The framework device's one callback. It passes the audio and the device's starts and stops on to the
// callback started; a stop that comes from the JACK library's thread means the server has gone, and is
// told once on the message thread.
class ServerWatch final : public juce::AudioIODeviceCallback
{
public:
    ServerWatch (juce::AudioIODevice& shownDevice, std::function<void()> onServerGoneToUse)
        : shown (shownDevice)
        , onServerGone (std::move (onServerGoneToUse))
    {
    }

    void setTarget (juce::AudioIODeviceCallback* callback) noexcept { target = callback; }
    juce::AudioIODeviceCallback* getTarget() const noexcept { return target; }
    bool hasLostTheServer() const noexcept { return lost; }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        if (auto* callback = target.load())
            callback->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                        numOutputChannels, numSamples, context);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        if (auto* callback = target.load())
            callback->audioDeviceAboutToStart (&shown);
    }

    void audioDeviceStopped() override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (auto* callback = target.load())
                callback->audioDeviceStopped();
            return;
        }
        if (!lost.exchange (true))
            juce::MessageManager::callAsync (onServerGone);
    }

private:
    juce::AudioIODevice& shown;
    const std::function<void()> onServerGone;
    std::atomic<juce::AudioIODeviceCallback*> target{nullptr};
    std::atomic<bool> lost{false};
};

// A framework JACK device under its own name and type, which tells its callback when its server goes.
class ServerWatchingDevice final : public juce::AudioIODevice
{
public:
    ServerWatchingDevice (std::unique_ptr<juce::AudioIODevice> device, DeviceOpenFailures& failuresToUse)
        : juce::AudioIODevice (device->getName(), device->getTypeName())
        , failures (failuresToUse)
        , framework (std::move (device))
    {
    }

    ~ServerWatchingDevice() override { close(); }

    juce::AudioIODevice* getFrameworkDevice() const noexcept { return framework.get(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        const auto error = framework->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
        if (error.isNotEmpty())
            failures.recordOpenFailure (getName(), error);
        return error;
    }

    void close() override
    {
        stop();
        framework->close();
    }

    bool isOpen() override { return framework->isOpen(); }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (!isOpen() || callback == watch.getTarget())
            return;
        stop();
        watch.setTarget (callback);
        framework->start (&watch);
    }

    void stop() override
    {
        auto* previous = watch.getTarget();
        if (previous == nullptr)
            return;
        if (!watch.hasLostTheServer())
        {
            // The framework tells the watch, which tells the callback.
            framework->stop();
            watch.setTarget (nullptr);
            return;
        }
        // The framework stopped the device as the server went, and told nobody.
        watch.setTarget (nullptr);
        previous->audioDeviceStopped();
    }

    bool isPlaying() override { return watch.getTarget() != nullptr && framework->isPlaying(); }
    juce::String getLastError() override { return framework->getLastError(); }
    juce::StringArray getOutputChannelNames() override { return framework->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return framework->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return framework->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return framework->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return framework->getDefaultBufferSize(); }
    int getCurrentBufferSizeSamples() override { return framework->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return framework->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return framework->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return framework->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return framework->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return framework->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return framework->getInputLatencyInSamples(); }
    int getXRunCount() const noexcept override { return framework->getXRunCount(); }

private:
    void tellServerGone()
    {
        if (auto* callback = watch.getTarget())
            callback->audioDeviceError (JackDeviceType::serverGone);
    }

    // Before the watch, whose message holds a weak reference made as the watch is.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ServerWatchingDevice)
    DeviceOpenFailures& failures;
    const std::unique_ptr<juce::AudioIODevice> framework;
    ServerWatch watch{*this, [self = juce::WeakReference<ServerWatchingDevice> (this)]
                      {
                          if (auto* device = self.get())
                              device->tellServerGone();
                      }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerWatchingDevice)
};
} // namespace

JackDeviceType::JackDeviceType()
    : juce::AudioIODeviceType ("JACK")
    , framework (juce::AudioIODeviceType::createAudioIODeviceType_JACK())
{
    if (framework != nullptr)
        framework->addListener (this);
}

JackDeviceType::~JackDeviceType()
{
    if (framework != nullptr)
        framework->removeListener (this);
}

bool JackDeviceType::serverAnswers()
{
    return someRendezvousAnswers() && aChildOpensAClient();
}

void JackDeviceType::scanForDevices()
{
    serverFound = framework != nullptr && serverAnswers();
    if (serverFound)
        framework->scanForDevices();
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return serverFound ? framework->getDeviceNames (wantInputNames) : juce::StringArray();
}

int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* watching = dynamic_cast<ServerWatchingDevice*> (device))
        device = watching->getFrameworkDevice();
    return serverFound ? framework->getIndexOfDevice (device, asInput) : -1;
}

bool JackDeviceType::hasSeparateInputsAndOutputs() const
{
    return true;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                   const juce::String& inputDeviceName)
{
    // The rendezvous alone: the child asked at the scan, and a server that has gone since has left it.
    if (!serverFound || !someRendezvousAnswers())
    {
        recordOpenFailure (outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName, noServer);
        return nullptr;
    }
    std::unique_ptr<juce::AudioIODevice> device (framework->createDevice (outputDeviceName, inputDeviceName));
    if (device == nullptr)
        return nullptr;
    return new ServerWatchingDevice (std::move (device), *this);
}

void JackDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
