#include "UpdateHarness.h"
#include "core/Log.h"
#include "sim/DfuWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>

using namespace firmware_test;

namespace
{
using Bytes = std::vector<std::uint8_t>;

std::vector<sim::SimPeer::Write> writesTo (sim::SimPeer& peer, const juce::Uuid& characteristic)
{
    std::vector<sim::SimPeer::Write> found;
    for (const auto& write : peer.getWrites())
        if (write.characteristic == characteristic)
            found.push_back (write);
    return found;
}
} // namespace

// The application road (switch through the buttonless characteristic) and the road of a controller
// already waiting in its bootloader, on the placeholder images, with a bootloader that checks request
// lengths and one that does not.
TEST (FirmwareUpdater, BothRoadsEndWithTheImageActivated)
{
    using sim::dfu::RequestLengths;
    const std::pair<bool, RequestLengths> roads[] = {{false, RequestLengths::strict},
                                                     {true, RequestLengths::strict},
                                                     {false, RequestLengths::lenient},
                                                     {true, RequestLengths::lenient}};

    for (const auto& [inBootloader, lengths] : roads)
    {
        SCOPED_TRACE (inBootloader ? "already in the bootloader" : "running its application");
        SCOPED_TRACE (lengths == RequestLengths::strict ? "strict lengths" : "lenient lengths");
        sim::DfuTarget::Options options;
        options.startInBootloader = inBootloader;
        options.requestLengths = lengths;
        UpdateHarness harness (UpdateHarness::placeholderSize, options);

        harness.offerAndStart (inBootloader ? harness.target->bootloader().getAddress() : harness.address);
        harness.run();

        EXPECT_EQ (harness.error(), "");
        EXPECT_TRUE (harness.finished());
        EXPECT_EQ (harness.pulses.finishes, 1);
        EXPECT_TRUE (harness.pulses.failures.isEmpty());
        EXPECT_EQ (harness.target->getActivatedImage(), harness.firmware);
        EXPECT_EQ (harness.target->getTraffic().firmwareBytes, harness.firmware.size());
        EXPECT_EQ (static_cast<int> (harness.updater->getState()[IDs::packet_size]), 244);

        const auto switches = writesTo (harness.target->application(), sim::DfuTarget::buttonless);
        ASSERT_EQ (switches.size(), inBootloader ? 0u : 1u);
        if (!inBootloader)
        {
            EXPECT_EQ (switches[0].bytes, Bytes{0x01});
        }

        const auto requests = writesTo (harness.target->bootloader(), sim::DfuTarget::controlPoint);
        ASSERT_GT (requests.size(), 8u);
        const std::vector<Bytes> opening{{0x02, 0x0A, 0x00},
                                         {0x06, 0x01},
                                         {0x01, 0x01, 0x8E, 0x00, 0x00, 0x00},
                                         {0x03},
                                         {0x04},
                                         {0x06, 0x02},
                                         {0x01, 0x02, 0x00, 0x10, 0x00, 0x00}};
        for (std::size_t i = 0; i < opening.size(); ++i)
            EXPECT_EQ (requests[i].bytes, opening[i]) << i;
        EXPECT_EQ (requests[requests.size() - 3].bytes, (Bytes{0x01, 0x02, 0x80, 0x00, 0x00, 0x00}));
        EXPECT_EQ (requests.back().bytes, Bytes{0x04});
    }
}

// A bootloader node left in the adapter tree from an earlier scan is reconnected at its next
// advertisement.
TEST (FirmwareUpdater, ReconnectsABootloaderTheAdapterAlreadyKnows)
{
    UpdateHarness harness (10000);
    harness.target->bootloader().setPresent (true);
    harness.idle (300);
    harness.target->bootloader().setPresent (false);
    ASSERT_TRUE (harness.adapter->state
                     .getChildWithProperty (
                         IDs::address, BleAdapter::addressToText (harness.target->bootloader().getAddress()))
                     .isValid());

    harness.offerAndStart();
    harness.run();

    EXPECT_EQ (harness.error(), "");
    EXPECT_TRUE (harness.finished());
}

// Another device connecting before the updater has its own connection leaves the packet size as it
// was: a packet of 0 bytes carries nothing.
TEST (FirmwareUpdater, PacketSizeTakesOnlyASizeTheLinkReported)
{
    UpdateHarness harness (10000);
    harness.offerAndStart();
    juce::ValueTree other (IDs::BLUETOOTH_DEVICE,
                           {{IDs::address, "66-55-44-33-22-11"}, {IDs::is_connected, false}});
    harness.adapter->state.appendChild (other, nullptr);

    other.setProperty (IDs::is_connected, true, nullptr);

    EXPECT_EQ (static_cast<int> (harness.updater->getState()[IDs::packet_size]), 20);
    harness.adapter->state.removeChild (other, nullptr);
    harness.run();
    EXPECT_TRUE (harness.finished());
    EXPECT_EQ (static_cast<int> (harness.updater->getState()[IDs::packet_size]), 244);
}

namespace
{
// Drops the link before the given step of the peers. Run 1 fails with its message unless the final
// Execute answer arrived; a fresh updater (the re-offer) then finishes, sending again at most what
// was not executed plus one object, and the bootloader activates exactly the image. The simulated
// bootloader's invariants hold after every step of both runs.
void dropLinkAt (std::size_t imageSize, int step)
{
    SCOPED_TRACE (testing::Message() << "image " << imageSize << ", link dropped at step " << step);
    UpdateHarness harness (imageSize);
    auto& target = *harness.target;
    juce::StringArray broken;
    target.onStep = [&] (const sim::DfuTarget::Step& current)
    {
        broken.addArray (target.checkInvariants());
        if (current.number == step)
            target.dropLink();
    };

    harness.offerAndStart();
    harness.run();

    if (harness.finished())
    {
        EXPECT_EQ (harness.error(), "");
        EXPECT_EQ (target.getActivatedImage(), harness.firmware);
        EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString (", ");
        return;
    }

    const auto error = harness.error();
    // A switch request lost with the link leaves the application running: no bootloader comes.
    EXPECT_TRUE (error == lostWhilePreparing || error == lostDuringTransfer || error == bootloaderNotFound)
        << error;
    EXPECT_EQ (harness.pulses.failures, juce::StringArray (error));

    // The final answer was lost after the image went live: nothing is left to update.
    if (target.hasActivated())
    {
        EXPECT_EQ (target.getActivatedImage(), harness.firmware);
        return;
    }

    const auto executedBefore = target.getExecutedBytes();
    target.resetTraffic();
    target.onStep = [&] (const sim::DfuTarget::Step&) { broken.addArray (target.checkInvariants()); };
    harness.scan();
    harness.offerAndStart (harness.reofferAddress());
    harness.run();

    EXPECT_EQ (harness.error(), "");
    EXPECT_TRUE (harness.finished());
    EXPECT_LE (target.getTraffic().firmwareBytes, imageSize - executedBefore + 4096);
    EXPECT_EQ (target.getActivatedImage(), harness.firmware);
    EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString (", ");
}

int countSteps (std::size_t imageSize)
{
    UpdateHarness harness (imageSize);
    int steps = 0;
    harness.target->onStep = [&] (const sim::DfuTarget::Step& step) { steps = step.number; };
    harness.offerAndStart();
    harness.run();
    return harness.finished() ? steps : 0;
}
} // namespace

TEST (FirmwareUpdater, LinkLostAtAnyStepIsReportedAndTheReofferFinishes)
{
    const std::size_t imageSize = 10000;
    const auto steps = countSteps (imageSize);
    ASSERT_GT (steps, 50);

    for (int step = 1; step <= steps; ++step)
        dropLinkAt (imageSize, step);
}

TEST (FirmwareUpdater, LinkLostOnThePlaceholderImageResumes)
{
    const auto steps = countSteps (UpdateHarness::placeholderSize);
    ASSERT_GT (steps, 500);

    for (int step = 3; step <= steps; step += steps / 12)
        dropLinkAt (UpdateHarness::placeholderSize, step);
}

// Receipts that never come or come late, and a link whose write size changes under the transfer:
// the update still ends with the image, each byte arriving once where nothing was lost.
TEST (FirmwareUpdater, FinishesThroughLostReceiptsAndChangingWriteSizes)
{
    struct Case
    {
        const char* name;
        int mtu;
        std::function<void (UpdateHarness&)> arrange;
        // Image bytes the bootloader may receive beyond the image itself.
        std::size_t resent;
        int rewinds = 0;
    };

    constexpr auto anyResent = std::numeric_limits<std::size_t>::max();

    const Case cases[] = {
        {"a receipt lost", 247, [] (UpdateHarness& h) { h.target->faults.receiptsToDrop = 1; }, 0},
        {"a bad checksum in the third object resends only it", 247,
         [] (UpdateHarness& h)
         {
             h.target->faults.checksumsToCorrupt = 1;
             h.target->faults.corruptFromOffset = 2 * 4096 + 100;
         },
         4096, 1},
        {"a receipt late", 247,
         [] (UpdateHarness& h)
         {
             h.target->faults.receiptsToDelay = 1;
             h.target->faults.receiptDelayMs = 20000;
         },
         anyResent, -1},
        {"write size raised after the first object", 23,
         [] (UpdateHarness& h)
         {
             h.target->onStep = [&h] (const sim::DfuTarget::Step&)
             {
                 if (h.target->getExecutedBytes() >= 4096 && h.target->bootloader().getMaxPduSize() == 23)
                     h.target->bootloader().setMaxPduSize (247);
             };
         },
         0},
        {"write size lowered in the middle of a burst", 247,
         [] (UpdateHarness& h)
         {
             h.target->onStep = [&h] (const sim::DfuTarget::Step& step)
             {
                 if (step.characteristic == sim::DfuTarget::packet &&
                     h.target->getHeldBytes() >= 8192 + 488 && h.target->bootloader().getMaxPduSize() == 247)
                     h.target->bootloader().setMaxPduSize (23);
             };
         },
         anyResent, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sim::DfuTarget::Options options;
        options.mtu = c.mtu;
        UpdateHarness harness (UpdateHarness::placeholderSize, options);
        c.arrange (harness);

        harness.offerAndStart();
        harness.run();

        EXPECT_EQ (harness.error(), "");
        EXPECT_TRUE (harness.finished());
        EXPECT_EQ (harness.target->getActivatedImage(), harness.firmware);
        if (c.resent != anyResent)
        {
            EXPECT_LE (harness.target->getTraffic().firmwareBytes, harness.firmware.size() + c.resent);
        }
        if (c.rewinds >= 0)
        {
            EXPECT_EQ (harness.target->getTraffic().rewinds, c.rewinds);
        }
        EXPECT_EQ (static_cast<int> (harness.updater->getState()[IDs::packet_size]),
                   harness.target->bootloader().getMaxPduSize() - 3);
    }
}

namespace
{
using Packet = sim::DfuTarget::Packet;
using Answer = sim::DfuTarget::Answer;

// True the first time the condition holds, never after.
template <typename Event>
std::function<bool (const Event&)> once (std::function<bool (const Event&)> condition)
{
    return [condition, done = false] (const Event& event) mutable
    {
        if (done || !condition (event))
            return false;

        return done = true;
    };
}

// True at the n-th time the condition holds.
std::function<bool (const Answer&)> atThe (int n, std::function<bool (const Answer&)> condition)
{
    return [condition, n, seen = 0] (const Answer& answer) mutable
    { return condition (answer) && ++seen == n; };
}
} // namespace

// Packets lost on the air or refused by the link, and links lost right after an answer, at three write
// sizes: the update finishes (after the re-offer where the link was lost) with the bootloader holding
// exactly the image, and no packet ever goes past the end of its object.
TEST (FirmwareUpdater, FinishesThroughLostPacketsRefusedWritesAndDroppedLinks)
{
    // Six whole objects and a last one of 16 bytes, which one packet carries at any size.
    constexpr std::size_t lastObject = 6 * 4096;
    constexpr std::size_t imageSize = lastObject + 16;
    constexpr int prn = 10;

    struct Case
    {
        const char* name;
        // Given the faults and the packet size.
        std::function<void (sim::DfuTarget::Faults&, std::size_t)> arrange;
        bool dropsLink = false;
        // Finishes before a step could time out: nothing waits for a receipt that will not come.
        bool withoutTimeOut = false;
        // Requests of the re-offer the bootloader refuses: an Execute of an object it does not hold
        // whole, which the updater follows by making the object again.
        int refusalsOnReoffer = 0;
    };

    const auto data = [] (std::size_t objectStart, std::function<bool (const Packet&)> condition)
    {
        return once<Packet> ([objectStart, condition] (const Packet& p)
                             { return !p.command && p.objectStart == objectStart && condition (p); });
    };
    const auto dataAnswer = [] (std::uint8_t opcode)
    { return [opcode] (const Answer& a) { return a.opcode == opcode && !a.command && !a.receipt; }; };
    // The fault hits a packet inside the third object, and the link goes right after the next answer,
    // before the object is made again.
    const auto thenTheLink = [&] (sim::DfuTarget::Faults& f, std::function<bool (const Packet&)>& fault)
    {
        auto hit = std::make_shared<bool> (false);
        fault = data (2 * 4096,
                      [hit] (const Packet& p)
                      {
                          *hit = p.held >= 1000;
                          return *hit;
                      });
        f.dropAfterAnswer = once<Answer> ([hit] (const Answer&) { return *hit; });
    };
    const auto refuseEveryFifthRequest = [] (sim::DfuTarget::Faults& f, std::size_t) {
        f.refuseRequest = [writes = 0] (const std::vector<std::uint8_t>&) mutable
        { return ++writes % 5 == 0; };
    };
    // Packets and requests counted together, as one link refuses them.
    const auto refuseEveryNthWrite = [] (int n)
    {
        return [n] (sim::DfuTarget::Faults& f, std::size_t)
        {
            auto writes = std::make_shared<int> (0);
            f.refusePacket = [n, writes] (const Packet&) { return ++*writes % n == 0; };
            f.refuseRequest = [n, writes] (const std::vector<std::uint8_t>&) { return ++*writes % n == 0; };
        };
    };
    const auto refuseRequestOnce = [] (std::uint8_t opcode)
    {
        return [opcode] (sim::DfuTarget::Faults& f, std::size_t)
        {
            f.refuseRequest = [opcode, seen = 0] (const std::vector<std::uint8_t>& request) mutable
            { return request[0] == opcode && ++seen == 3; };
        };
    };

    const std::vector<Case> cases{
        {"a packet in the middle of an object lost", [&] (sim::DfuTarget::Faults& f, std::size_t)
         { f.losePacket = data (4096, [] (const Packet& p) { return p.held >= 2000; }); }},
        {"the last packet of a burst lost",
         [&] (sim::DfuTarget::Faults& f, std::size_t size) {
             f.losePacket = data (4096, [size] (const Packet& p) { return p.held + p.length == prn * size; });
         }},
        {"the last packet of an object lost", [&] (sim::DfuTarget::Faults& f, std::size_t)
         { f.losePacket = data (4096, [] (const Packet& p) { return p.isLastOfObject(); }); }},
        {"the one packet of the last object lost", [&] (sim::DfuTarget::Faults& f, std::size_t)
         { f.losePacket = data (lastObject, [] (const Packet&) { return true; }); }},
        {"the first packet of the init packet lost", [] (sim::DfuTarget::Faults& f, std::size_t)
         { f.losePacket = once<Packet> ([] (const Packet& p) { return p.command && p.held == 0; }); }},
        {"the last packet of the init packet lost", [] (sim::DfuTarget::Faults& f, std::size_t)
         { f.losePacket = once<Packet> ([] (const Packet& p) { return p.command && p.isLastOfObject(); }); }},
        {"the second burst of each of six objects lost",
         [] (sim::DfuTarget::Faults& f, std::size_t)
         {
             f.losePacket = [seen = std::map<std::size_t, int>()] (const Packet& p) mutable
             {
                 if (p.command || p.objectStart == lastObject)
                     return false;

                 const auto index = seen[p.objectStart]++;
                 return index >= prn && index < 2 * prn;
             };
         }},
        // The first receipt comes after the step time-out, while the end of a burst of the third object
        // is waited for: it reports an offset long past.
        {"a receipt coming late, while a lost packet is waited for",
         [&] (sim::DfuTarget::Faults& f, std::size_t size)
         {
             f.receiptsToDelay = 1;
             f.receiptDelayMs = 20000;
             const auto lastBurst = 4096 % (prn * size) == 0 ? prn * size : 4096 % (prn * size);
             f.losePacket = data (2 * 4096, [lastBurst] (const Packet& p)
                                  { return p.held + p.length == 4096 - lastBurst; });
         }},
        {"a packet write refused",
         [&] (sim::DfuTarget::Faults& f, std::size_t)
         { f.refusePacket = data (2 * 4096, [] (const Packet& p) { return p.held >= 1000; }); },
         false, true},
        {"a Create refused by the link", refuseRequestOnce (0x01), false, true},
        {"a Calculate checksum refused by the link", refuseRequestOnce (0x03), false, true},
        {"an Execute refused by the link", refuseRequestOnce (0x04), false, true},
        {"a link refusing every fifth request", refuseEveryFifthRequest, false, true},
        {"a link refusing every fifth write of every kind", refuseEveryNthWrite (5), false, true},
        {"a link refusing every twelfth write of every kind", refuseEveryNthWrite (12), false, true},
        {"a packet of the third object lost, then the link",
         [&] (sim::DfuTarget::Faults& f, std::size_t) { thenTheLink (f, f.losePacket); }, true},
        {"a byte of the third object damaged, then the link",
         [&] (sim::DfuTarget::Faults& f, std::size_t) { thenTheLink (f, f.damagePacket); }, true},
        {"the link lost after a data object's Create was answered",
         [&] (sim::DfuTarget::Faults& f, std::size_t) { f.dropAfterAnswer = atThe (3, dataAnswer (0x01)); },
         true, false, 1},
        {"the link lost after a data object's Execute was answered",
         [&] (sim::DfuTarget::Faults& f, std::size_t) { f.dropAfterAnswer = atThe (2, dataAnswer (0x04)); },
         true, false, 1},
        {"the link lost after a receipt",
         [] (sim::DfuTarget::Faults& f, std::size_t)
         { f.dropAfterAnswer = atThe (5, [] (const Answer& a) { return a.receipt; }); },
         true},
        {"the link lost after the init packet's Create was answered",
         [] (sim::DfuTarget::Faults& f, std::size_t) {
             f.dropAfterAnswer =
                 once<Answer> ([] (const Answer& a) { return a.opcode == 0x01 && a.command; });
         },
         true},
        {"the link lost after the init packet's Execute was answered",
         [] (sim::DfuTarget::Faults& f, std::size_t) {
             f.dropAfterAnswer =
                 once<Answer> ([] (const Answer& a) { return a.opcode == 0x04 && a.command; });
         },
         true},
    };

    for (const auto mtu : {23, 44, 247})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", MTU " << mtu);
            sim::DfuTarget::Options options;
            options.mtu = mtu;
            UpdateHarness harness (imageSize, options);
            auto& target = *harness.target;
            juce::StringArray broken;
            target.onStep = [&] (const sim::DfuTarget::Step&)
            {
                broken.addArray (target.checkInvariants());
                broken.removeDuplicates (false);
            };
            c.arrange (target.faults, static_cast<std::size_t> (mtu - 3));

            harness.offerAndStart();
            const auto started = harness.clock.getMillisecondCounter();
            harness.run();

            if (c.dropsLink)
            {
                EXPECT_EQ (harness.error(), lostDuringTransfer);
                target.resetTraffic();
                harness.scan();
                harness.offerAndStart (harness.reofferAddress());
                harness.run();
                EXPECT_EQ (target.getTraffic().refusals, c.refusalsOnReoffer);
            }

            EXPECT_EQ (harness.error(), "");
            ASSERT_TRUE (harness.finished());
            EXPECT_EQ (target.getActivatedImage(), harness.firmware);
            EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString (", ");

            // Where the link stayed, the updater knew what the bootloader held: it asked nothing that
            // the bootloader refused, such as executing an object not all there.
            if (!c.dropsLink)
            {
                EXPECT_EQ (target.getTraffic().refusals, 0);
            }

            if (c.withoutTimeOut)
            {
                EXPECT_LT (harness.clock.getMillisecondCounter() - started,
                           static_cast<std::uint32_t> (FirmwareUpdater::stepTimeoutMs));
            }
        }
}

// A packet the link refuses costs one question: the updater asks once where the bootloader stands,
// sends nothing twice but the refused packet, and its next bursts end where the bootloader's receipts
// come, so that none of them needs a question of its own.
TEST (FirmwareUpdater, ARefusedPacketCostsOneQuestionAndOnePacket)
{
    const Bytes selectData{0x06, 0x02};

    for (const auto mtu : {23, 44, 247})
    {
        SCOPED_TRACE (testing::Message() << "MTU " << mtu);
        sim::DfuTarget::Options options;
        options.mtu = mtu;
        UpdateHarness harness (6 * 4096, options);
        int refused = 0;
        harness.target->faults.refusePacket = [&refused] (const Packet& p)
        {
            const auto refuse = refused == 0 && !p.command && p.objectStart == 4096 && p.held >= 1050;
            refused += refuse ? 1 : 0;
            return refuse;
        };

        harness.offerAndStart();
        harness.run();

        ASSERT_TRUE (harness.finished());
        EXPECT_EQ (refused, 1);
        EXPECT_EQ (harness.target->getActivatedImage(), harness.firmware);
        EXPECT_EQ (harness.target->getTraffic().firmwareBytes, harness.firmware.size());

        const auto requests = writesTo (harness.target->bootloader(), sim::DfuTarget::controlPoint);
        // The first is the Select that opens the firmware's transfer.
        EXPECT_EQ (std::count_if (requests.begin(), requests.end(),
                                  [&] (const sim::SimPeer::Write& w) { return w.bytes == selectData; }),
                   2);
    }
}

// Every way the update cannot finish ends in one clear report: the error property, one UPDATE_FAILED
// carrying it, a log line; after it the updater writes nothing more.
TEST (FirmwareUpdater, FailuresAreReportedOnceAndStopTheUpdate)
{
    using Arrange = std::function<void (UpdateHarness&)>;

    struct Case
    {
        const char* name;
        juce::String expected;
        Arrange arrange;
        sim::DfuTarget::Options options = {};
    };

    const auto withOptions = [] (auto change)
    {
        sim::DfuTarget::Options options;
        change (options);
        return options;
    };

    const std::vector<Case> cases{
        {"controller never seen", notFound,
         [] (UpdateHarness& h) { h.target->application().setPresent (false); }},
        {"bootloader never seen", bootloaderNotFound, [] (UpdateHarness&) {},
         withOptions ([] (sim::DfuTarget::Options& o) { o.bootloaderName = "Yuvo Loader"; })},
        {"switch refused", "The controller refused to switch to its update mode (code 4).",
         [] (UpdateHarness& h) { h.target->faults.switchResult = 4; }},
        {"link lost while preparing", lostWhilePreparing,
         [] (UpdateHarness& h)
         {
             h.target->onStep = [&h] (const sim::DfuTarget::Step& step)
             {
                 if (step.kind == sim::DfuTarget::StepKind::link)
                     h.target->dropLink();
             };
         }},
        {"link lost during the transfer", lostDuringTransfer,
         [] (UpdateHarness& h)
         {
             h.target->onStep = [&h] (const sim::DfuTarget::Step&)
             {
                 if (h.target->getHeldBytes() > 5000)
                     h.target->dropLink();
             };
         }},
        {"select refused, then create accepted", "The controller reported error 0x08 during the update.",
         [] (UpdateHarness& h) { h.target->faults.selectsToFail = 1; }},
        {"init packet not verified", "The controller reported extended error 0x0C during the update.",
         [] (UpdateHarness& h) { h.target->faults.initVerificationFails = true; }},
        {"firmware not verified", verificationFailed,
         [] (UpdateHarness& h) { h.target->faults.firmwareVerificationFails = true; }},
        {"checksums always wrong", damaged,
         [] (UpdateHarness& h) { h.target->faults.checksumsToCorrupt = -1; }},
        {"bootloader falls silent", stoppedAnswering,
         [] (UpdateHarness& h)
         {
             h.target->onStep = [&h] (const sim::DfuTarget::Step&)
             {
                 if (h.target->getHeldBytes() > 0)
                     h.target->faults.silent = true;
             };
         }},
        // From the second burst of the second object on (at 4096 + 2440 bytes), nothing more is taken.
        {"receipts that never move on", noProgress,
         [] (UpdateHarness& h)
         {
             h.target->onStep = [&h] (const sim::DfuTarget::Step&)
             { h.target->faults.dataPacketsLost = h.target->getHeldBytes() >= 4096 + 2440; };
         }},
        {"packet writes that fail", linkRefused,
         [] (UpdateHarness& h)
         {
             h.target->faults.refusePacket = [&h] (const sim::DfuTarget::Packet&)
             { return h.target->getHeldBytes() >= 4096 + 2440; };
         }},
        {"data object size 0", unusableValues, [] (UpdateHarness&) {},
         withOptions ([] (sim::DfuTarget::Options& o) { o.dataObjectSize = 0; })},
        {"command object size 0", unusableValues, [] (UpdateHarness&) {},
         withOptions ([] (sim::DfuTarget::Options& o) { o.commandObjectSize = 0; })},
        {"offset beyond the image", unusableValues,
         [] (UpdateHarness& h) { h.target->faults.selectDataOffset = 200000; }},
        {"offset beyond 2^31", unusableValues,
         [] (UpdateHarness& h) { h.target->faults.selectDataOffset = 0x80000000u; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto logger = createLogger();
        {
            UpdateHarness harness (10000, c.options);
            c.arrange (harness);

            harness.offerAndStart();
            harness.run();

            EXPECT_EQ (harness.error(), c.expected);
            EXPECT_EQ (harness.pulses.failures, juce::StringArray (c.expected));
            EXPECT_EQ (harness.pulses.finishes, 0);
            EXPECT_FALSE (harness.target->hasActivated());
            EXPECT_TRUE (harness.target->checkInvariants().isEmpty());
            // The Create of the rewind that is refused has gone out before the count is seen.
            EXPECT_LE (harness.target->getTraffic().rewinds, FirmwareUpdater::maxRewinds + 1);

            harness.idle (100);
            const auto written = harness.target->bootloader().getWrites().size() +
                                 harness.target->application().getWrites().size();
            harness.idle (60000);
            EXPECT_EQ (harness.target->bootloader().getWrites().size() +
                           harness.target->application().getWrites().size(),
                       written);
            EXPECT_EQ (harness.pulses.failures.size(), 1);
        }
        EXPECT_TRUE (
            logger->getLogFile().loadFileAsString().contains ("Firmware update failed: " + c.expected));
        juce::Logger::setCurrentLogger (nullptr);
    }
}
