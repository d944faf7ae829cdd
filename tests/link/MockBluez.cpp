#include "tests/link/MockBluez.h"
#include "tests/support/TestPaths.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace adapter_test
{
namespace
{
    const std::string mockInterface = "org.bluez.Mock";

    // Starts the program; it dies with the test process, also when the test crashes.
    pid_t spawn (std::vector<std::string> arguments, int stdoutFd, int stderrFd = -1)
    {
        const auto child = fork();
        if (child != 0)
            return child;

        prctl (PR_SET_PDEATHSIG, SIGTERM);
        dup2 (stdoutFd, STDOUT_FILENO);
        if (stderrFd >= 0)
            dup2 (stderrFd, STDERR_FILENO);

        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);
        execv (argv.front(), argv.data());
        _exit (127);
    }

    void stop (pid_t& child)
    {
        if (child <= 0)
            return;
        kill (child, SIGTERM);
        waitpid (child, nullptr, 0);
        child = -1;
    }

    std::string readLine (int fd)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd readable{fd, POLLIN, 0};
            if (poll (&readable, 1, 1000) <= 0)
                continue;
            char c = 0;
            if (read (fd, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }
} // namespace

MockBluez::MockBluez()
{
    int pipeFds[2] = {-1, -1};
    if (pipe (pipeFds) != 0)
        throw std::runtime_error ("pipe failed");

    // Both log on start-up what a test does not care about (a file limit it may not raise, each call).
    const auto quiet = open ("/dev/null", O_WRONLY | O_CLOEXEC);
    daemon = spawn ({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                    pipeFds[1], quiet);
    close (pipeFds[1]);
    const auto address = readLine (pipeFds[0]);
    close (pipeFds[0]);
    if (address.empty())
    {
        close (quiet);
        throw std::runtime_error ("dbus-daemon gave no address");
    }

    // Read by sd-bus whenever the backend or this harness opens the system bus.
    setenv ("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    python = spawn ({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                     std::string (test_paths::fixtures) + "/bluez/gatt_template.py"},
                    quiet);
    close (quiet);
    connection = sdbus::createSystemBusConnection();
    waitForBluez();
    proxy = sdbus::createProxy (*connection, "org.bluez", "/");
}

MockBluez::~MockBluez()
{
    proxy.reset();
    connection.reset();
    stop (python);
    stop (daemon);
    unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

void MockBluez::waitForBluez()
{
    auto busProxy = sdbus::createProxy (*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        bool owned = false;
        busProxy->callMethod ("NameHasOwner")
            .onInterface ("org.freedesktop.DBus")
            .withArguments ("org.bluez")
            .storeResultsTo (owned);
        if (owned)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    throw std::runtime_error ("the mock never took the name org.bluez");
}

sdbus::IProxy& MockBluez::mock()
{
    return *proxy;
}

std::string MockBluez::addressText (ble::Address address)
{
    std::string text;
    for (int shift = 40; shift >= 0; shift -= 8)
    {
        text += juce::String::toHexString (static_cast<int> ((address >> shift) & 0xff))
                    .paddedLeft ('0', 2)
                    .toUpperCase()
                    .toStdString();
        if (shift > 0)
            text += ':';
    }
    return text;
}

std::string MockBluez::devicePath (ble::Address address, const std::string& adapter)
{
    auto text = addressText (address);
    std::replace (text.begin(), text.end(), ':', '_');
    return "/org/bluez/" + adapter + "/dev_" + text;
}

std::string MockBluez::addAdapter (const std::string& name)
{
    std::string path;
    mock()
        .callMethod ("AddAdapter")
        .onInterface (mockInterface)
        .withArguments (name, "Kestrova test")
        .storeResultsTo (path);
    return path;
}

void MockBluez::removeAdapter (const std::string& name)
{
    mock().callMethod ("RemoveAdapterWithDevices").onInterface (mockInterface).withArguments (name);
}

std::string MockBluez::addDevice (ble::Address address, const std::string& name)
{
    std::string path;
    mock()
        .callMethod ("AddDevice")
        .onInterface (mockInterface)
        .withArguments ("hci0", addressText (address), name)
        .storeResultsTo (path);
    return path;
}

void MockBluez::pairDevice (ble::Address address)
{
    mock()
        .callMethod ("PairDevice")
        .onInterface (mockInterface)
        .withArguments ("hci0", addressText (address), 0);
}

void MockBluez::useScriptedMethods (const std::string& path)
{
    mock().callMethod ("UseScriptedMethods").onInterface (mockInterface).withArguments (path);
}

void MockBluez::scriptReply (const std::string& path, const std::string& method, const std::string& outcome)
{
    mock().callMethod ("ScriptReply").onInterface (mockInterface).withArguments (path, method, outcome);
}

std::string MockBluez::addService (const std::string& device, const std::string& name, const juce::Uuid& uuid)
{
    std::string path;
    mock()
        .callMethod ("AddGattService")
        .onInterface (mockInterface)
        .withArguments (device, name, uuid.toDashedString().toStdString())
        .storeResultsTo (path);
    return path;
}

std::string MockBluez::addCharacteristic (const std::string& service, const std::string& name,
                                          const juce::Uuid& uuid, const std::vector<std::string>& flags,
                                          std::uint16_t mtu)
{
    std::string path;
    mock()
        .callMethod ("AddGattCharacteristic")
        .onInterface (mockInterface)
        .withArguments (service, name, uuid.toDashedString().toStdString(), flags, mtu)
        .storeResultsTo (path);
    return path;
}

void MockBluez::notify (const std::string& path, const std::vector<std::uint8_t>& value, std::uint32_t count)
{
    mock().callMethod ("Notify").onInterface (mockInterface).withArguments (path, value, count);
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MockBluez::getWrites (const std::string& path)
{
    std::vector<sdbus::Struct<std::string, std::vector<std::uint8_t>>> raw;
    mock().callMethod ("GetWrites").onInterface (mockInterface).withArguments (path).storeResultsTo (raw);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> writes;
    for (const auto& write : raw)
        writes.emplace_back (std::get<0> (write), std::get<1> (write));
    return writes;
}

void MockBluez::changeProperties (const std::string& path, const std::string& interface,
                                  const std::map<std::string, sdbus::Variant>& changes)
{
    mock()
        .callMethod ("ChangeProperties")
        .onInterface (mockInterface)
        .withArguments (path, interface, changes);
}

void MockBluez::removeWithChildren (const std::string& path)
{
    mock().callMethod ("RemoveWithChildren").onInterface (mockInterface).withArguments (path);
}

bool MockBluez::isConnected (const std::string& devicePath)
{
    auto device = sdbus::createProxy (*connection, "org.bluez", devicePath);
    sdbus::Variant connected;
    device->callMethod ("Get")
        .onInterface ("org.freedesktop.DBus.Properties")
        .withArguments ("org.bluez.Device1", "Connected")
        .storeResultsTo (connected);
    return connected.get<bool>();
}
} // namespace adapter_test
