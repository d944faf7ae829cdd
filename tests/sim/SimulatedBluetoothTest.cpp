#include "sim/SimulatedBluetooth.h"

#include <gtest/gtest.h>

namespace
{
const juce::Uuid service ("65e9296c-8dfb-11ea-bc55-0242ac130003");
const juce::Uuid characteristic ("65e92bb0-8dfb-11ea-bc55-0242ac130003");
constexpr ble::Address address = 0x0a0b0c0d0e0f;

// The platform objects of one connected peer with notifications on.
class SimulatedBluetoothTest : public testing::Test
{
protected:
    SimulatedBluetoothTest()
    {
        peer.addService (service, {{characteristic, ble::CharacteristicProperties::write |
                                                        ble::CharacteristicProperties::notify}});
        radio.deviceFromAddress (address, [this] (ble::AsyncStatus, auto d) { device = d; });
        executor.runPending();
        radio.sessionFromDeviceId (device->getDeviceId(), [this] (ble::AsyncStatus, auto s) { session = s; });
        executor.runPending();
        session->setMaintainConnection (true);
        device->getGattServices (
            [this] (ble::AsyncStatus, auto result) {
                result.value[0]->getCharacteristics ([this] (ble::AsyncStatus, auto found)
                                                     { gatt = found.value[0]; });
            });
        executor.runPending();
        gatt->writeClientConfiguration (ble::ClientConfiguration::notify, [] (ble::AsyncStatus, auto) {});
        executor.runPending();
    }

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};
    sim::SimPeer& peer = radio.addPeer (address, "Yuvo");
    std::shared_ptr<ble::Device> device;
    std::shared_ptr<ble::GattSession> session;
    std::shared_ptr<ble::GattCharacteristic> gatt;
};
} // namespace

TEST_F (SimulatedBluetoothTest, NotificationsSplitAtAnyByte)
{
    std::vector<std::vector<std::uint8_t>> received;
    auto subscription = gatt->onValueChanged ([&] (gsl::span<const std::uint8_t> bytes)
                                              { received.emplace_back (bytes.begin(), bytes.end()); });

    const std::vector<std::uint8_t> value{1, 2, 3, 4};
    peer.notifyInPieces (characteristic, value, {0, 3, 9});
    executor.runPending();

    EXPECT_EQ (received, (std::vector<std::vector<std::uint8_t>>{{}, {1, 2, 3}, {4}, {}}));
}

TEST_F (SimulatedBluetoothTest, AHandlerRevokedBeforeItsTaskRunsIsNotCalled)
{
    int calls = 0;
    auto subscription = gatt->onValueChanged ([&] (gsl::span<const std::uint8_t>) { ++calls; });
    peer.notify (characteristic, std::vector<std::uint8_t>{1});
    subscription.reset();
    executor.runPending();
    EXPECT_EQ (calls, 0);
}

TEST_F (SimulatedBluetoothTest, ThePeersBehaviourAnswersWritesBeforeTheyComplete)
{
    std::vector<juce::String> events;
    peer.setWriteHandler (
        [&] (sim::SimPeer& self, const sim::SimPeer::Write& write)
        {
            events.push_back ("written");
            self.notify (write.characteristic, write.bytes);
        });
    auto subscription =
        gatt->onValueChanged ([&] (gsl::span<const std::uint8_t>) { events.push_back ("answer"); });

    gatt->writeValue ({7}, ble::WriteOption::withResponse,
                      [&] (ble::AsyncStatus status, ble::GattWriteResult result)
                      {
                          EXPECT_EQ (status, ble::AsyncStatus::completed);
                          EXPECT_EQ (result.status, ble::CommunicationStatus::success);
                          events.push_back ("done");
                      });
    executor.runPending();

    EXPECT_EQ (events, (std::vector<juce::String>{"written", "done", "answer"}));
}

TEST_F (SimulatedBluetoothTest, ALostLinkFailsWritesAndEndsSubscriptionsOnThePeer)
{
    int statusChanges = 0;
    auto subscription = device->onConnectionStatusChanged ([&] { ++statusChanges; });
    peer.disconnect();
    executor.runPending();

    EXPECT_EQ (statusChanges, 1);
    EXPECT_EQ (device->getConnectionStatus(), ble::ConnectionStatus::disconnected);
    EXPECT_EQ (peer.getClientConfiguration (characteristic), ble::ClientConfiguration::none);

    ble::CommunicationStatus outcome = ble::CommunicationStatus::success;
    gatt->writeValue ({1}, ble::WriteOption::withResponse,
                      [&] (ble::AsyncStatus, ble::GattWriteResult result) { outcome = result.status; });
    executor.runPending();
    EXPECT_EQ (outcome, ble::CommunicationStatus::unreachable);
    EXPECT_TRUE (peer.getWrites().empty());
}

TEST_F (SimulatedBluetoothTest, FaultsApplyToTheNextCallsOnly)
{
    radio.injectFault (sim::Operation::writeValue,
                       sim::Fault::communication (ble::CommunicationStatus::protocolError, 3), 2);
    std::vector<ble::GattWriteResult> results;
    for (int i = 0; i < 3; ++i)
        gatt->writeValue ({1}, ble::WriteOption::withResponse,
                          [&] (ble::AsyncStatus, ble::GattWriteResult result)
                          { results.push_back (result); });
    executor.runPending();

    ASSERT_EQ (results.size(), 3u);
    EXPECT_EQ (results[0].status, ble::CommunicationStatus::protocolError);
    EXPECT_EQ (results[1].protocolError, std::optional<std::uint8_t> (3));
    EXPECT_EQ (results[2].status, ble::CommunicationStatus::success);
    EXPECT_EQ (peer.getWrites().size(), 1u);
}

// Watchers answer start and stop later, through the executor, as a system service does.
TEST_F (SimulatedBluetoothTest, WatchersReportStatusChangesThroughTheExecutor)
{
    auto scan = radio.createAdvertisementWatcher();
    auto paired = radio.createPairedDeviceWatcher();
    int scanReports = 0;
    int pairedReports = 0;
    auto scanSubscription = scan->onStatusChanged ([&] { ++scanReports; });
    auto pairedSubscription = paired->onStatusChanged ([&] { ++pairedReports; });

    scan->start();
    EXPECT_EQ (scan->getStatus(), ble::AdvertisementWatcherStatus::created);
    executor.runPending();
    EXPECT_EQ (scan->getStatus(), ble::AdvertisementWatcherStatus::started);
    EXPECT_EQ (scanReports, 1);

    scan->stop();
    EXPECT_EQ (scan->getStatus(), ble::AdvertisementWatcherStatus::stopping);
    executor.runPending();
    EXPECT_EQ (scan->getStatus(), ble::AdvertisementWatcherStatus::stopped);
    EXPECT_EQ (scanReports, 2);

    // A refused start reports Aborted; a stop overtakes a start still on its way.
    radio.injectFault (sim::Operation::advertisementWatcherStart, sim::Fault::asyncError());
    scan->start();
    executor.runPending();
    EXPECT_EQ (scan->getStatus(), ble::AdvertisementWatcherStatus::aborted);
    scan->start();
    scan->stop();
    executor.runPending();
    EXPECT_FALSE (radio.isScanning());

    paired->start();
    paired->stop();
    EXPECT_EQ (paired->getStatus(), ble::DeviceWatcherStatus::stopping);
    EXPECT_EQ (pairedReports, 0);
    executor.runPending();
    EXPECT_EQ (paired->getStatus(), ble::DeviceWatcherStatus::stopped);
    EXPECT_EQ (pairedReports, 1);
}
