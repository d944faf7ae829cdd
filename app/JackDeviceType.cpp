#include "app/JackDeviceType.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Where the JACK library looks for its server, the names it gives the server's socket there, and the
// variables that choose the server: as the library's documentation and a running server show them.
constexpr auto serverFolder = "/dev/shm";
constexpr auto defaultServerName = "default";

// The name's bytes as they stand: the framework's text conversion of an environment variable overruns on
// some malformed ones.
std::string serverSocketPath()
{
    const auto* name = std::getenv ("JACK_DEFAULT_SERVER");
    const std::string server = name != nullptr && *name != '\0' ? name : defaultServerName;
    // A server shared between users leaves the user's id out of its names.
    const auto shared = std::getenv ("JACK_PROMISCUOUS_SERVER") != nullptr;
    return std::string (serverFolder) + "/jack_" + server +
           (shared ? "" : "_" + std::to_string (::getuid())) + "_0";
}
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
    const auto path = serverSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof (address.sun_path))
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
    return serverFound ? framework->getIndexOfDevice (device, asInput) : -1;
}

bool JackDeviceType::hasSeparateInputsAndOutputs() const
{
    return true;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                   const juce::String& inputDeviceName)
{
    if (!serverFound || !serverAnswers())
        return nullptr;
    return framework->createDevice (outputDeviceName, inputDeviceName);
}

void JackDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
