#pragma once

#include "platform/ble/BleTypes.h"
#include "platform/ble/Executor.h"
#include "platform/ble/Subscription.h"
#include "platform/ble/bluez/BusThread.h"

#include <gsl/span>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ble::bluez
{
namespace interfaces
{
    inline const std::string adapter = "org.bluez.Adapter1";
    inline const std::string device = "org.bluez.Device1";
    inline const std::string service = "org.bluez.GattService1";
    inline const std::string characteristic = "org.bluez.GattCharacteristic1";
} // namespace interfaces

// A property value as far as this backend reads it; other types are left out.
using Value =
    std::variant<bool, std::int64_t, std::string, std::vector<std::string>, std::vector<std::uint8_t>>;
using Properties = std::map<std::string, Value>;
using Interfaces = std::map<std::string, Properties>;

// What happened to one interface of one object.
struct Change
{
    enum class Kind
    {
        added,
        changed,
        removed
    };

    Kind kind = Kind::changed;
    std::string path;
    std::string interface;
    std::vector<std::string> properties;
};

// A D-Bus error name, empty when the call succeeded.
struct CallResult
{
    std::string errorName;
    std::string errorMessage;

    bool succeeded() const { return errorName.empty(); }
};

// How the peer's answer reads in the layer's terms.
CommunicationStatus communicationStatusOf (const CallResult& result);

// Whether the object lies below the other one in the tree (not the object itself).
bool isBelow (const std::string& path, const std::string& ancestor);

// Wraps a member's work so that it does nothing once the object that owns `alive` is gone.
template <typename Function>
auto whileAlive (const std::shared_ptr<bool>& alive, Function function)
{
    return [weak = std::weak_ptr (alive), function = std::move (function)] (auto&&... args) mutable
    {
        if (!weak.expired())
            function (std::forward<decltype (args)> (args)...);
    };
}

// BlueZ writes addresses most significant byte first: "AA:BB:CC:DD:EE:FF". Malformed text gives 0.
Address addressFromBluez (const std::string& text);

// The BlueZ objects as seen from the executor: a copy of the object manager's tree, kept current by
// its signals, and method calls whose replies come back through the executor. Everything here runs
// on the executor's thread; the bus itself is driven by a thread of its own.
class BluezBus : public std::enable_shared_from_this<BluezBus>
{
public:
    using LogSink = std::function<void (const juce::String&)>;
    using Arguments = std::function<void (sdbus::MethodCall&)>;
    using Reply = std::function<void (const CallResult&)>;

    // Null when the system bus cannot be reached.
    static std::shared_ptr<BluezBus> connect (Executor& executor, int callTimeoutMs, LogSink log);

    BluezBus (std::unique_ptr<sdbus::IConnection> connection, Executor& executor, int callTimeoutMs,
              LogSink log);
    ~BluezBus();

    Executor& getExecutor() const { return executor; }
    void log (const juce::String& text) const { logSink (text); }

    // Runs the task (posted) once the first enumeration of the objects has answered or failed.
    void whenLoaded (std::function<void()> task);

    const Properties* find (const std::string& path, const std::string& interface) const;
    // Paths of the objects with the interface, in order.
    std::vector<std::string> pathsWith (const std::string& interface) const;

    template <typename Type>
    std::optional<Type> get (const std::string& path, const std::string& interface,
                             const std::string& property) const
    {
        if (const auto* properties = find (path, interface))
            if (auto found = properties->find (property); found != properties->end())
                if (const auto* value = std::get_if<Type> (&found->second))
                    return *value;
        return std::nullopt;
    }

    // The handler hears of every change after the copy took it in.
    Subscription listen (std::function<void (const Change&)> handler);

    using ValueHandler = std::function<void (gsl::span<const std::uint8_t>)>;
    // The handler hears every value notified on the characteristic at that path, on the bus thread as
    // it arrives, so that a gesture never waits for the executor; these values do not reach the copy.
    // Any thread.
    Subscription onValue (const std::string& path, ValueHandler handler);

    // Calls the method of the object; the reply comes through the executor, also when the call
    // timed out or the object was removed before it answered.
    void call (const std::string& path, const std::string& interface, const std::string& method,
               Arguments arguments, Reply reply);

private:
    struct Pending
    {
        std::string path;
        std::string method;
        Reply reply;
    };

    void start();
    void loaded (std::map<std::string, Interfaces> objects, const CallResult& result);
    void interfacesAdded (const std::string& path, Interfaces added);
    void interfacesRemoved (const std::string& path, const std::vector<std::string>& removed);
    void propertiesChanged (const std::string& path, const std::string& interface, Properties changed,
                            const std::vector<std::string>& invalidated);
    void removeObject (const std::string& path);
    void replied (std::uint64_t id, const CallResult& result);
    void tell (const Change& change);

    // Shared with the bus thread, which reads it for every notified value.
    struct ValueHandlers
    {
        void deliver (const std::string& path, gsl::span<const std::uint8_t> value) const;

        mutable std::mutex lock;
        std::multimap<std::string, std::shared_ptr<const ValueHandler>> entries;
    };

    Executor& executor;
    const int callTimeoutMs;
    LogSink logSink;
    bool isLoaded = false;
    std::vector<std::function<void()>> waitingForLoad;
    std::map<std::string, Interfaces> objects;
    std::map<std::uint64_t, Pending> pending;
    std::uint64_t lastCallId = 0;
    std::shared_ptr<std::vector<std::shared_ptr<std::function<void (const Change&)>>>> listeners =
        std::make_shared<std::vector<std::shared_ptr<std::function<void (const Change&)>>>>();
    std::shared_ptr<ValueHandlers> valueHandlers = std::make_shared<ValueHandlers>();
    std::unique_ptr<BusThread> thread;
};
} // namespace ble::bluez
