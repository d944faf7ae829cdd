// The processor on BlueZ, as python-dbusmock plays it on a private bus: whatever it leaves behind at
// its end, no controller stays connected.
#include "tests/processor/BluezProcessorSupport.h"
#include "tests/processor/ProcessorTestSupport.h"

#include "core/IdentifiersBluetooth.h"
#include "sim/SimFraming.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace bluez_processor;

namespace
{
constexpr ble::Address withOwnService = 0x0a'0b'0c'0d'0e'01;
constexpr ble::Address withoutOwnService = 0x0a'0b'0c'0d'0e'02;
} // namespace

// Twenty times: both controllers connect, the processor goes, and the mock holds both disconnected; the
// one whose packet characteristic was found got the closing command first.
TEST (ProcessorOnBluez, EveryControllerIsDisconnectedOnceTheProcessorIsGone)
{
    adapter_test::MockBluez bluez;
    bluez.addAdapter ("hci0");
    bluez.useScriptedMethods ("/org/bluez/hci0");
    const auto first = addController (bluez, withOwnService);
    const auto second = addController (bluez, withoutOwnService);
    const auto packet = addPacketCharacteristic (bluez, first, 185);
    const std::vector<std::uint8_t> closing{1, 5, 1, 0, 100};

    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE (run);
        auto clock = std::make_shared<ble::ManualClock>();
        auto executor = std::make_shared<ble::ManualExecutor> (*clock);
        auto services = createTestServices();
        services.clock = clock;
        services.executor = executor;
        services.createBluetoothAdapter = [&]
        {
            return std::make_unique<BluezAdapterHandle> (
                *executor, *clock,
                juce::StringArray{BleAdapter::addressToText (withOwnService),
                                  BleAdapter::addressToText (withoutOwnService)});
        };
        auto processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));

        const auto connected = [&] (ble::Address address)
        {
            return static_cast<bool> (
                processor->getBluetoothLink()
                    .getTree()
                    .getChildWithProperty (IDs::address, BleAdapter::addressToText (address))
                    .getProperty (IDs::is_connected));
        };
        const auto writes = bluez.getWrites (packet).size();
        ASSERT_TRUE (messageLoop::runUntil (
            [&]
            {
                executor->runPending();
                clock->advance (10);
                for (const auto& device : {first, second})
                    advertise (bluez, device);
                // The first has been asked for its device information: its characteristic is known.
                return connected (withOwnService) && connected (withoutOwnService) &&
                       bluez.getWrites (packet).size() > writes;
            }));

        processor.reset();
        executor->runPending();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while ((bluez.isConnected (first) || bluez.isConnected (second)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_FALSE (bluez.isConnected (first));
        EXPECT_FALSE (bluez.isConnected (second));
        EXPECT_EQ (bluez.getWrites (packet).back().second, sim::framing::frame (closing));
    }
}
