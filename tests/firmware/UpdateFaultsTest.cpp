#include "UpdateHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <utility>

using namespace firmware_test;

// From the second object on the bootloader keeps none of the packets it is sent and answers where it
// stood: each receipt, and each answer to the Select that asks why the burst was not taken. It does so
// for four answers and then keeps the packets again, or for good: four answers without progress are
// waited out, the fifth ends the update. Objects of two whole bursts at this MTU (10 packets of 244
// bytes) keep checksum requests out of the answers.
TEST (FirmwareUpdater, TheFifthAnswerWithoutProgressEndsTheUpdate)
{
    struct Case
    {
        std::optional<int> answersLost;
        int answersWithoutProgress;
        juce::String error;
    };

    const Case cases[] = {{4, 4, {}}, {std::nullopt, 5, noProgress}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.answersWithoutProgress << " answers without progress");
        sim::DfuTarget::Options options;
        options.dataObjectSize = 2 * 2440;
        UpdateHarness harness (10000, options);
        auto& target = *harness.target;
        auto losing = false, lost = false;
        auto withoutProgress = 0;

        target.onStep = [&] (const sim::DfuTarget::Step& step)
        {
            if (!lost && step.characteristic == sim::DfuTarget::packet &&
                target.getHeldBytes() == options.dataObjectSize)
                lost = losing = target.faults.dataPacketsLost = true;

            // Told before it goes out, so that the answer the update stops on counts and none after it.
            if (step.kind == sim::DfuTarget::StepKind::answer && lost && harness.error().isEmpty() &&
                target.getHeldBytes() == options.dataObjectSize)
                ++withoutProgress;
        };
        target.faults.dropAfterAnswer = [&] (const sim::DfuTarget::Answer&)
        {
            if (losing && withoutProgress == c.answersLost)
                losing = target.faults.dataPacketsLost = false;

            return false;
        };

        harness.offerAndStart();
        harness.run();

        ASSERT_TRUE (lost);
        EXPECT_EQ (withoutProgress, c.answersWithoutProgress);
        EXPECT_EQ (harness.error(), c.error);
        EXPECT_EQ (harness.finished(), c.error.isEmpty());

        if (harness.finished())
        {
            EXPECT_EQ (target.getActivatedImage(), harness.firmware);
        }
    }
}

// A write the link refuses is the link's: the packet or request is written again, however often in a row,
// and the update finishes with the image, each of its bytes taken once. A link that refuses writes for
// longer than the limit while the bootloader takes nothing stops the update, and the message says so.
TEST (FirmwareUpdater, WritesTheLinkRefusesAreWrittenAgainForAWhile)
{
    using Packet = sim::DfuTarget::Packet;
    using Request = std::vector<std::uint8_t>;
    constexpr std::size_t thirdObject = 2 * 4096;

    struct Case
    {
        const char* name;
        std::function<bool (const Packet&, int refusedSoFar)> refusePacket;
        std::function<bool (const Request&, int refusedSoFar)> refuseRequest;
        juce::String error;
    };

    const auto firstPacketOfThirdObject = [] (int times)
    {
        return [times] (const Packet& p, int refused)
        { return !p.command && p.objectStart == thirdObject && p.held == 0 && refused < times; };
    };
    const auto dataObjectCreated = [] (int times)
    {
        return [times] (const Request& r, int refused)
        { return r.size() == 6 && r[0] == 0x01 && r[1] == 0x02 && refused < times; };
    };

    // The refused checksum request is written again after the init packet's rest went with one of its
    // own, and is answered while the firmware's Select waits to be written again.
    const auto checksumThenSelect = [calculate = 0, select = 0] (const Request& r, int) mutable {
        return (r == Request{0x03} && ++calculate == 1) || (r == Request{0x06, 0x02} && ++select == 1);
    };

    const std::vector<Case> cases{
        {"one packet refused five times in a row", firstPacketOfThirdObject (5), {}, {}},
        {"the init packet's first packet, its checksum and the firmware's Select refused once each",
         [] (const Packet& p, int refused) { return p.command && p.held == 0 && refused == 0; },
         checksumThenSelect,
         {}},
        {"one packet refused a hundred times in a row", firstPacketOfThirdObject (100), {}, {}},
        {"the Create of a data object refused ten times in a row", {}, dataObjectCreated (10), {}},
        {"every packet refused from the third object on",
         [] (const Packet& p, int) { return !p.command && p.objectStart >= thirdObject; },
         {},
         linkRefused},
        {"every request refused from the first data object's Create on",
         {},
         [] (const Request& r, int refused) { return refused > 0 || (r[0] == 0x01 && r[1] == 0x02); },
         linkRefused},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UpdateHarness harness (5 * 4096);
        auto& target = *harness.target;
        auto refused = 0;
        std::optional<std::uint32_t> firstRefusal;
        const auto count = [&] (bool refuse)
        {
            if (refuse && !firstRefusal.has_value())
                firstRefusal = harness.clock.getMillisecondCounter();

            refused += refuse ? 1 : 0;
            return refuse;
        };

        if (c.refusePacket)
            target.faults.refusePacket = [&] (const Packet& p)
            { return count (c.refusePacket (p, refused)); };
        if (c.refuseRequest)
            target.faults.refuseRequest = [&] (const Request& r)
            { return count (c.refuseRequest (r, refused)); };

        harness.offerAndStart();
        harness.run();

        ASSERT_TRUE (firstRefusal.has_value());
        EXPECT_EQ (harness.error(), c.error);
        EXPECT_EQ (harness.pulses.failures.size(), c.error.isEmpty() ? 0 : 1);
        EXPECT_TRUE (target.checkInvariants().isEmpty());

        if (c.error.isEmpty())
        {
            ASSERT_TRUE (harness.finished());
            EXPECT_EQ (target.getActivatedImage(), harness.firmware);
            EXPECT_EQ (target.getTraffic().firmwareBytes, harness.firmware.size());
        }
        else
        {
            EXPECT_FALSE (target.hasActivated());
            EXPECT_GE (harness.clock.getMillisecondCounter() - *firstRefusal,
                       static_cast<std::uint32_t> (FirmwareUpdater::linkRefusalLimitMs));
        }
    }
}

// A link that refuses one write in five at random, packets and requests alike: every update finishes
// with the image.
TEST (FirmwareUpdater, ALinkRefusingOneWriteInFiveAtRandomStillDeliversTheImage)
{
    for (std::uint32_t seed = 1; seed <= 15; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        UpdateHarness harness;
        std::minstd_rand random (seed);
        const auto refuse = [&random] { return random() % 5 == 0; };
        harness.target->faults.refusePacket = [&] (const sim::DfuTarget::Packet&) { return refuse(); };
        harness.target->faults.refuseRequest = [&] (const std::vector<std::uint8_t>&) { return refuse(); };

        harness.offerAndStart();
        harness.run();

        EXPECT_EQ (harness.error(), "");
        ASSERT_TRUE (harness.finished());
        EXPECT_EQ (harness.target->getActivatedImage(), harness.firmware);
        EXPECT_TRUE (harness.target->checkInvariants().isEmpty());
    }
}

// The link drops while a request is on its way to the bootloader, and the adapter forgets the device's
// queued writes without a word. The re-offer connects again, and the link refuses its first request:
// the request written again is that one, never one from before the loss, and the update finishes with
// the image.
TEST (FirmwareUpdater, ARequestRefusedAfterAReconnectIsWrittenAgain)
{
    using Request = std::vector<std::uint8_t>;

    for (const std::uint8_t opcode : {0x01, 0x03, 0x04})
    {
        SCOPED_TRACE (testing::Message() << "link dropped under request " << int (opcode));
        UpdateHarness harness (6 * 4096);
        auto& target = *harness.target;
        auto seen = 0;
        auto dropAtNextStep = false;
        // The fourth of its kind is one of the firmware's: the first went with the init packet.
        target.faults.refuseRequest = [&] (const Request& request)
        {
            dropAtNextStep = request[0] == opcode && ++seen == 4;
            return false;
        };
        target.onStep = [&] (const sim::DfuTarget::Step&)
        {
            if (std::exchange (dropAtNextStep, false))
                target.dropLink();
        };

        harness.offerAndStart();
        harness.run();
        ASSERT_EQ (harness.error(), lostDuringTransfer);

        std::optional<Request> refused;
        target.faults.refuseRequest = [&] (const Request& request)
        {
            if (refused.has_value())
                return false;

            refused = request;
            return true;
        };
        target.bootloader().clearWrites();
        harness.scan();
        harness.offerAndStart (harness.reofferAddress());
        harness.run();

        ASSERT_TRUE (refused.has_value());
        const auto requests = target.bootloader().getWrites();
        const auto first = std::find_if (requests.begin(), requests.end(),
                                         [] (const sim::SimPeer::Write& w)
                                         { return w.characteristic == sim::DfuTarget::controlPoint; });
        ASSERT_NE (first, requests.end());
        EXPECT_EQ (first->bytes, *refused);
        EXPECT_EQ (harness.error(), "");
        EXPECT_TRUE (harness.finished());
        EXPECT_EQ (target.getActivatedImage(), harness.firmware);
    }
}
