#include "platform/ble/bluez/BluezBus.h"

#include <algorithm>

namespace ble::bluez
{
namespace
{
    const std::string serviceName = "org.bluez";
    const std::string objectManager = "org.freedesktop.DBus.ObjectManager";
    const std::string propertiesInterface = "org.freedesktop.DBus.Properties";
    const std::string removedError = "org.freedesktop.DBus.Error.UnknownObject";

    using RawProperties = std::map<std::string, sdbus::Variant>;
    using RawInterfaces = std::map<std::string, RawProperties>;

    std::optional<Value> valueOf (const sdbus::Variant& variant)
    {
        const auto type = variant.peekValueType();
        if (type == "b")
            return variant.get<bool>();
        if (type == "n")
            return std::int64_t{variant.get<std::int16_t>()};
        if (type == "q")
            return std::int64_t{variant.get<std::uint16_t>()};
        if (type == "i")
            return std::int64_t{variant.get<std::int32_t>()};
        if (type == "u")
            return std::int64_t{variant.get<std::uint32_t>()};
        if (type == "s")
            return variant.get<std::string>();
        if (type == "o")
            return std::string (variant.get<sdbus::ObjectPath>());
        if (type == "as")
            return variant.get<std::vector<std::string>>();
        if (type == "ay")
            return variant.get<std::vector<std::uint8_t>>();
        return std::nullopt;
    }

    // Runs on the bus thread: the values leave it as plain data.
    Properties propertiesOf (const RawProperties& raw)
    {
        Properties properties;
        for (const auto& [name, variant] : raw)
            if (auto value = valueOf (variant))
                properties.emplace (name, std::move (*value));
        return properties;
    }

    Interfaces interfacesOf (const RawInterfaces& raw)
    {
        Interfaces result;
        for (const auto& [name, properties] : raw)
            result.emplace (name, propertiesOf (properties));
        return result;
    }

    CallResult resultOf (const sdbus::Error* error)
    {
        if (error == nullptr)
            return {};
        return {error->getName(), error->getMessage()};
    }
} // namespace

CommunicationStatus communicationStatusOf (const CallResult& result)
{
    if (result.succeeded())
        return CommunicationStatus::success;

    const auto& name = result.errorName;
    if (name == "org.bluez.Error.NotPermitted" || name == "org.bluez.Error.NotAuthorized")
        return CommunicationStatus::accessDenied;
    if (name.rfind ("org.bluez.Error.", 0) == 0 && name != "org.bluez.Error.NotConnected")
        return CommunicationStatus::protocolError;
    // No reply, a time-out, an object that is gone, a link that is down.
    return CommunicationStatus::unreachable;
}

bool isBelow (const std::string& path, const std::string& ancestor)
{
    return !ancestor.empty() && path.size() > ancestor.size() &&
           path.compare (0, ancestor.size(), ancestor) == 0 && path[ancestor.size()] == '/';
}

Address addressFromBluez (const std::string& text)
{
    const auto parts = juce::StringArray::fromTokens (juce::String (text), ":", "");
    if (parts.size() != 6)
        return 0;

    Address address = 0;
    for (const auto& part : parts)
    {
        if (part.length() != 2 || !part.containsOnly ("0123456789abcdefABCDEF"))
            return 0;
        address = (address << 8) | static_cast<Address> (part.getHexValue32());
    }
    return address;
}

std::shared_ptr<BluezBus> BluezBus::connect (Executor& executor, int callTimeoutMs, LogSink log)
{
    std::unique_ptr<sdbus::IConnection> connection;
    try
    {
        connection = sdbus::createSystemBusConnection();
    }
    catch (const sdbus::Error& error)
    {
        log ("Bluetooth: the system bus cannot be reached: " + juce::String (error.getName()));
        return nullptr;
    }

    auto bus = std::make_shared<BluezBus> (std::move (connection), executor, callTimeoutMs, std::move (log));
    bus->start();
    return bus;
}

BluezBus::BluezBus (std::unique_ptr<sdbus::IConnection> connection, Executor& executorToUse, int timeoutMs,
                    LogSink log)
    : executor (executorToUse)
    , callTimeoutMs (timeoutMs)
    , logSink (std::move (log))
    , thread (std::make_unique<BusThread> (std::move (connection),
                                           [sink = logSink] (const std::string& text) { sink (text); }))
{
}

BluezBus::~BluezBus()
{
    // First, while every member still exists: nothing is posted from the bus after this.
    thread.reset();
}

void BluezBus::start()
{
    // Taken here, on the executor's thread, so that the bus thread never touches the owner's state.
    const auto weak = weak_from_this();
    auto post = [weak, &target = executor] (std::function<void (BluezBus&)> work)
    {
        target.post (
            [weak, work = std::move (work)]
            {
                if (auto self = weak.lock())
                    work (*self);
            });
    };

    thread->post (
        [post, handlers = valueHandlers,
         timeoutUs = static_cast<std::uint64_t> (callTimeoutMs) * 1000] (BusThread::Bus& bus)
        {
            bus.matches.push_back (bus.connection->addMatch (
                "type='signal',sender='org.bluez',interface='" + objectManager + "'",
                [post] (sdbus::Message& message)
                {
                    sdbus::ObjectPath path;
                    message >> path;
                    if (message.getMemberName() == "InterfacesAdded")
                    {
                        RawInterfaces raw;
                        message >> raw;
                        post ([path = std::string (path), added = interfacesOf (raw)] (BluezBus& self) mutable
                              { self.interfacesAdded (path, std::move (added)); });
                    }
                    else if (message.getMemberName() == "InterfacesRemoved")
                    {
                        std::vector<std::string> removed;
                        message >> removed;
                        post ([path = std::string (path), removed] (BluezBus& self)
                              { self.interfacesRemoved (path, removed); });
                    }
                }));

            bus.matches.push_back (bus.connection->addMatch (
                "type='signal',sender='org.bluez',interface='" + propertiesInterface +
                    "',member='PropertiesChanged'",
                [post, handlers] (sdbus::Message& message)
                {
                    std::string interface;
                    RawProperties changed;
                    std::vector<std::string> invalidated;
                    message >> interface >> changed >> invalidated;

                    // A notified value goes out from here; only what else changed waits for the executor.
                    if (const auto value = changed.find ("Value");
                        interface == interfaces::characteristic && value != changed.end())
                    {
                        if (value->second.peekValueType() == "ay")
                            handlers->deliver (message.getPath(),
                                               value->second.get<std::vector<std::uint8_t>>());
                        changed.erase (value);
                        if (changed.empty() && invalidated.empty())
                            return;
                    }

                    post ([path = message.getPath(), interface, properties = propertiesOf (changed),
                           invalidated] (BluezBus& self) mutable
                          { self.propertiesChanged (path, interface, std::move (properties), invalidated); });
                }));

            auto& root = bus.proxy (serviceName, "/");
            auto request = root.createMethodCall (objectManager, "GetManagedObjects");
            root.callMethod (
                request,
                [post] (sdbus::MethodReply& reply, const sdbus::Error* error)
                {
                    std::map<std::string, Interfaces> objects;
                    if (error == nullptr)
                    {
                        std::map<sdbus::ObjectPath, RawInterfaces> raw;
                        reply >> raw;
                        for (const auto& [path, interfaces] : raw)
                            objects.emplace (path, interfacesOf (interfaces));
                    }
                    post ([objects = std::move (objects), result = resultOf (error)] (BluezBus& self) mutable
                          { self.loaded (std::move (objects), result); });
                },
                timeoutUs);
        });
}

void BluezBus::loaded (std::map<std::string, Interfaces> found, const CallResult& result)
{
    if (!result.succeeded())
        log ("Bluetooth: BlueZ does not answer: " + juce::String (result.errorName));

    objects = std::move (found);
    isLoaded = true;

    for (auto& task : std::exchange (waitingForLoad, {}))
        executor.post (std::move (task));
}

void BluezBus::whenLoaded (std::function<void()> task)
{
    if (isLoaded)
        executor.post (std::move (task));
    else
        waitingForLoad.push_back (std::move (task));
}

const Properties* BluezBus::find (const std::string& path, const std::string& interface) const
{
    if (auto object = objects.find (path); object != objects.end())
        if (auto found = object->second.find (interface); found != object->second.end())
            return &found->second;
    return nullptr;
}

std::vector<std::string> BluezBus::pathsWith (const std::string& interface) const
{
    std::vector<std::string> paths;
    for (const auto& [path, interfaces] : objects)
        if (interfaces.count (interface) != 0)
            paths.push_back (path);
    return paths;
}

Subscription BluezBus::listen (std::function<void (const Change&)> handler)
{
    auto shared = std::make_shared<std::function<void (const Change&)>> (std::move (handler));
    listeners->push_back (shared);
    return Subscription (
        [weakList = std::weak_ptr (listeners), weakHandler = std::weak_ptr (shared)]
        {
            auto list = weakList.lock();
            auto handlerToRemove = weakHandler.lock();
            if (list == nullptr || handlerToRemove == nullptr)
                return;

            // Also stops a call already planned by a change being told right now.
            *handlerToRemove = nullptr;
            list->erase (std::remove (list->begin(), list->end(), handlerToRemove), list->end());
        });
}

Subscription BluezBus::onValue (const std::string& path, ValueHandler handler)
{
    auto entry = std::make_shared<const ValueHandler> (std::move (handler));
    {
        const std::lock_guard<std::mutex> guard (valueHandlers->lock);
        valueHandlers->entries.emplace (path, entry);
    }

    return Subscription (
        [weakHandlers = std::weak_ptr (valueHandlers), weakEntry = std::weak_ptr (entry)]
        {
            auto handlers = weakHandlers.lock();
            auto toRemove = weakEntry.lock();
            if (handlers == nullptr || toRemove == nullptr)
                return;

            const std::lock_guard<std::mutex> guard (handlers->lock);
            for (auto it = handlers->entries.begin(); it != handlers->entries.end(); ++it)
            {
                if (it->second == toRemove)
                {
                    handlers->entries.erase (it);
                    return;
                }
            }
        });
}

// Called outside the lock, so that a handler may subscribe or revoke while it runs.
void BluezBus::ValueHandlers::deliver (const std::string& path, gsl::span<const std::uint8_t> value) const
{
    std::vector<std::shared_ptr<const ValueHandler>> targets;
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto [first, last] = entries.equal_range (path);
        for (auto it = first; it != last; ++it)
            targets.push_back (it->second);
    }

    for (const auto& target : targets)
        (*target) (value);
}

void BluezBus::tell (const Change& change)
{
    const auto current = *listeners;
    for (const auto& handler : current)
    {
        // A copy: a listener may revoke itself, or another, while it runs.
        if (auto call = *handler)
            call (change);
    }
}

void BluezBus::interfacesAdded (const std::string& path, Interfaces added)
{
    if (!isLoaded)
        return;

    for (auto& [interface, properties] : added)
    {
        objects[path][interface] = std::move (properties);
        tell ({Change::Kind::added, path, interface, {}});
    }
}

void BluezBus::interfacesRemoved (const std::string& path, const std::vector<std::string>& removed)
{
    auto object = objects.find (path);
    if (!isLoaded || object == objects.end())
        return;

    const auto keepsBluezInterface =
        std::any_of (object->second.begin(), object->second.end(),
                     [&removed] (const auto& entry)
                     {
                         return entry.first.rfind ("org.bluez.", 0) == 0 &&
                                std::find (removed.begin(), removed.end(), entry.first) == removed.end();
                     });
    if (!keepsBluezInterface)
    {
        removeObject (path);
        return;
    }

    for (const auto& interface : removed)
        object->second.erase (interface);

    for (const auto& interface : removed)
        tell ({Change::Kind::removed, path, interface, {}});
}

// The object and everything below it go; calls to them end now, their late replies are ignored.
void BluezBus::removeObject (const std::string& path)
{
    std::vector<Change> changes;
    for (auto it = objects.begin(); it != objects.end();)
    {
        if (it->first == path || isBelow (it->first, path))
        {
            for (const auto& [interface, properties] : it->second)
                changes.push_back ({Change::Kind::removed, it->first, interface, {}});
            it = objects.erase (it);
        }
        else
        {
            ++it;
        }
    }

    std::vector<Reply> abandoned;
    for (auto it = pending.begin(); it != pending.end();)
    {
        if (it->second.path == path || isBelow (it->second.path, path))
        {
            abandoned.push_back (std::move (it->second.reply));
            it = pending.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (auto& reply : abandoned)
        reply ({removedError, "The object was removed"});

    // Children first, as BlueZ itself reports them.
    std::reverse (changes.begin(), changes.end());
    for (const auto& change : changes)
        tell (change);
}

void BluezBus::propertiesChanged (const std::string& path, const std::string& interface, Properties changed,
                                  const std::vector<std::string>& invalidated)
{
    auto object = objects.find (path);
    if (!isLoaded || object == objects.end())
        return;

    auto found = object->second.find (interface);
    if (found == object->second.end())
        return;

    Change change{Change::Kind::changed, path, interface, {}};
    for (auto& [name, value] : changed)
    {
        found->second[name] = std::move (value);
        change.properties.push_back (name);
    }
    for (const auto& name : invalidated)
    {
        found->second.erase (name);
        change.properties.push_back (name);
    }
    tell (change);
}

void BluezBus::call (const std::string& path, const std::string& interface, const std::string& method,
                     Arguments arguments, Reply reply)
{
    const auto id = ++lastCallId;
    pending.emplace (id, Pending{path, method, std::move (reply)});

    auto post = [weak = weak_from_this(), &target = executor, id] (const CallResult& result)
    {
        target.post (
            [weak, id, result]
            {
                if (auto self = weak.lock())
                    self->replied (id, result);
            });
    };

    thread->post (
        [post, path, interface, method, arguments = std::move (arguments),
         timeoutUs = static_cast<std::uint64_t> (callTimeoutMs) * 1000] (BusThread::Bus& bus)
        {
            try
            {
                auto& proxy = bus.proxy (serviceName, path);
                auto request = proxy.createMethodCall (interface, method);
                if (arguments)
                    arguments (request);
                proxy.callMethod (
                    request,
                    [post, &bus] (sdbus::MethodReply&, const sdbus::Error* error)
                    {
                        --bus.unansweredCalls;
                        post (resultOf (error));
                    },
                    timeoutUs);
                ++bus.unansweredCalls;
            }
            catch (const sdbus::Error& error)
            {
                post (resultOf (&error));
            }
        });
}

void BluezBus::replied (std::uint64_t id, const CallResult& result)
{
    auto found = pending.find (id);
    if (found == pending.end())
        return;

    auto reply = std::move (found->second.reply);
    const auto path = found->second.path;
    const auto method = found->second.method;
    pending.erase (found);

    if (!result.succeeded())
        log ("Bluetooth: " + juce::String (method) + " on " + juce::String (path) +
             " failed: " + juce::String (result.errorName) + " (" + juce::String (result.errorMessage) + ")");

    reply (result);
}
} // namespace ble::bluez
