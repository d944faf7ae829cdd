#include "sim/DfuTarget.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The simulated bootloader alone: the test writes its requests and packets and reads its answers.
class Bootloader
{
public:
    explicit Bootloader (sim::dfu::RequestLengths lengths)
    {
        sim::DfuTarget::Options options;
        options.startInBootloader = true;
        options.requestLengths = lengths;
        options.dataObjectSize = 8;
        options.expectedFirmware = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        target = std::make_unique<sim::DfuTarget> (radio, options);

        auto& peer = target->bootloader();
        peer.connect();
        auto controlPoint = peer.findCharacteristic (sim::DfuTarget::controlPoint);
        controlPoint->configuration = ble::ClientConfiguration::notify;
        subscription = controlPoint->valueChanged.add ([this] (std::vector<std::uint8_t> answer)
                                                       { answers.push_back (std::move (answer)); });
        executor.runPending();
    }

    // The answer to a request, or none for a packet.
    Bytes write (const juce::Uuid& characteristic, const Bytes& bytes)
    {
        answers.clear();
        const auto option = characteristic == sim::DfuTarget::packet ? ble::WriteOption::withoutResponse
                                                                     : ble::WriteOption::withResponse;
        target->bootloader().answerWrite ({characteristic, bytes, option});
        executor.runPending();
        return answers.empty() ? Bytes{} : answers.back();
    }

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};
    std::unique_ptr<sim::DfuTarget> target;
    ble::Subscription subscription;
    std::vector<Bytes> answers;
};
} // namespace

// An object is executed only when it is held whole, whether the bootloader checks request lengths or
// not: one created and not filled, one short of bytes, and one executed already are refused with
// "operation not permitted" (0x08), as is data before an executed init packet or beyond the image.
TEST (DfuTarget, ExecutesOnlyAnObjectItHoldsWhole)
{
    struct Step
    {
        const char* what;
        bool packet;
        Bytes bytes;
        Bytes answer;
    };

    const Step steps[] = {
        {"Set PRN", false, {0x02, 0x00, 0x00}, {0x60, 0x02, 0x01}},
        {"data before the init packet", false, {0x01, 0x02, 0x08, 0x00, 0x00, 0x00}, {0x60, 0x01, 0x08}},
        {"Create command", false, {0x01, 0x01, 0x04, 0x00, 0x00, 0x00}, {0x60, 0x01, 0x01}},
        {"Execute of an empty command object", false, {0x04}, {0x60, 0x04, 0x08}},
        {"init packet", true, {1, 2, 3, 4}, {}},
        {"Execute command", false, {0x04}, {0x60, 0x04, 0x01}},
        {"Create data", false, {0x01, 0x02, 0x08, 0x00, 0x00, 0x00}, {0x60, 0x01, 0x01}},
        {"five bytes of eight", true, {1, 2, 3, 4, 5}, {}},
        {"Execute of a data object short of bytes", false, {0x04}, {0x60, 0x04, 0x08}},
        {"the other three", true, {6, 7, 8}, {}},
        {"Execute data", false, {0x04}, {0x60, 0x04, 0x01}},
        {"Execute of an object executed already", false, {0x04}, {0x60, 0x04, 0x08}},
        {"Create data beyond the image", false, {0x01, 0x02, 0x08, 0x00, 0x00, 0x00}, {0x60, 0x01, 0x08}},
        {"Create the last data", false, {0x01, 0x02, 0x02, 0x00, 0x00, 0x00}, {0x60, 0x01, 0x01}},
        {"Execute of a data object not filled", false, {0x04}, {0x60, 0x04, 0x08}},
        {"the last two bytes", true, {9, 10}, {}},
        {"Execute the last data", false, {0x04}, {0x60, 0x04, 0x01}},
    };

    for (const auto lengths : {sim::dfu::RequestLengths::strict, sim::dfu::RequestLengths::lenient})
    {
        SCOPED_TRACE (lengths == sim::dfu::RequestLengths::strict ? "strict" : "lenient");
        Bootloader bootloader (lengths);

        for (const auto& step : steps)
            EXPECT_EQ (bootloader.write (step.packet ? sim::DfuTarget::packet : sim::DfuTarget::controlPoint,
                                         step.bytes),
                       step.answer)
                << step.what;

        EXPECT_EQ (bootloader.target->getActivatedImage(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
}
