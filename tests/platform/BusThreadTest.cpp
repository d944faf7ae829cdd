// The bus thread's end on a private bus, where a service of the test answers late.
#include "tests/link/MockBluez.h"

#include "platform/ble/bluez/BusThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
const std::string service = "org.kestrova.LateAnswers";
const std::string path = "/device";
const std::string interface = "org.kestrova.Device";

// A Disconnect that the peer answers a while after it was asked.
class LateService
{
public:
    LateService()
        : connection (sdbus::createSystemBusConnection (service))
        , object (sdbus::createObject (*connection, path))
    {
        object->registerMethod ("Disconnect")
            .onInterface (interface)
            .implementedAs ([] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });
        object->finishRegistration();
        connection->enterEventLoopAsync();
    }

    ~LateService()
    {
        connection->leaveEventLoop();
        object.reset();
    }

private:
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> object;
};
} // namespace

// A Disconnect posted just before the end still reaches the peer, and the end waits for its answer: a
// call dropped at exit would leave the controller connected.
TEST (BluezBusThread, ItsEndWaitsForTheAnswersOfTheCallsOnTheirWay)
{
    adapter_test::MockBluez bus;
    LateService peer;
    std::atomic<bool> answered{false};

    {
        ble::bluez::BusThread thread (sdbus::createSystemBusConnection(), [] (const std::string&) {});
        thread.post (
            [&answered] (ble::bluez::BusThread::Bus& bus)
            {
                auto& proxy = bus.proxy (service, path);
                auto call = proxy.createMethodCall (interface, "Disconnect");
                proxy.callMethod (
                    call,
                    [&answered, &bus] (sdbus::MethodReply&, const sdbus::Error* error)
                    {
                        --bus.unansweredCalls;
                        answered = error == nullptr;
                    },
                    10'000'000);
                ++bus.unansweredCalls;
            });
    }

    EXPECT_TRUE (answered);
}
