#include "link/PresetBankLoader.h"
#include "core/IdentifiersModel.h"
#include "core/YuvoPacking.h"
#include "link/BankEdits.h"
#include "tests/link/RadioBridgeFixture.h"

#include <gtest/gtest.h>

namespace
{
using radio_bridge_test::Bytes;
using radio_bridge_test::parsed;
using Request = Yuvo::BankRequest;
using BankFault = sim::SimStandaloneBank::Fault;

constexpr std::uint8_t countId = 124;
constexpr std::uint8_t bankId = 126;

juce::ValueTree makePreset (const juce::String& name)
{
    juce::ValueTree preset (IDs::PRESET, {{IDs::custom_preset_name, name}, {IDs::open_by_default, true}});
    preset.appendChild (juce::ValueTree (IDs::PLUGIN), nullptr);
    preset.appendChild (juce::ValueTree (IDs::MAPPING, {{IDs::yuvo_id, 1}, {IDs::aux_midi, "90 3c 7f"}}),
                        nullptr);
    return preset;
}

// The loader on the packet link to a simulated controller. The test stands in for the connection: it
// sends through whatever bridge it has, hands the packets the link delivers to the loader after the
// radio has settled, as the connection's posted tasks do, and feeds it the edits of its model.
class BankLoaderTest : public radio_bridge_test::RadioBridgeTest,
                       public BankConnection,
                       juce::ValueTree::Listener
{
protected:
    BankLoaderTest()
    {
        model.appendChild (bank, nullptr);
        model.addListener (this);
    }

    ~BankLoaderTest() override { model.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (loader != nullptr)
            BankEdits::propertyChanged (*loader, model, tree, property);
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (loader != nullptr)
            BankEdits::childAdded (*loader, model, parent, child);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override
    {
        if (loader != nullptr)
            BankEdits::childRemoved (*loader, model, parent, child, index);
    }

    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override
    {
        if (loader != nullptr)
            BankEdits::childOrderChanged (*loader, model, parent, oldIndex, newIndex);
    }

    bool sendBankPacket (std::vector<std::uint8_t> packet) override
    {
        return bridge != nullptr && bridge->sendPacket (std::move (packet));
    }

    sim::SimStandaloneBank& controllerBank() { return controller->getStandaloneBank(); }

    void storeOnController (std::initializer_list<const char*> names)
    {
        std::vector<Bytes> records;
        std::uint8_t channel = 0;
        for (const auto* name : names)
            records.push_back (sim::SimStandaloneBank::cannedRecord (name, channel++));
        controllerBank().setRecords (std::move (records));
    }

    void makeLoader()
    {
        loader = std::make_unique<PresetBankLoader> (*this, bank);
        settle();
    }

    // Runs the radio and hands every delivered packet to the loader until nothing more arrives.
    void settle()
    {
        for (int round = 0; round < 100; ++round)
        {
            pump();

            if (packets.empty())
                return;

            deliverArrived();
        }

        ADD_FAILURE() << "the loader and the controller never settled";
    }

    void deliverArrived()
    {
        for (const auto& bytes : std::exchange (packets, {}))
            if (const auto packet = parsed (bytes); packet.has_value() && loader != nullptr)
                loader->handleResponse ({{bytes[0], bytes[1], bytes[2], bytes[3]}, packet->payload});
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            loader->tick();
            settle();
        }
    }

    // The requests of every 126 the controller received, in order.
    std::vector<Request> requestsReceived() const
    {
        std::vector<Request> requests;
        for (const auto& packet : controller->getReceivedPackets())
            if (packet.size() >= 7 && packet[1] == bankId)
                requests.push_back ({packet[4], packet[5], packet[6]});
        return requests;
    }

    std::vector<juce::String> presetNames() const
    {
        std::vector<juce::String> names;
        for (const auto& preset : bank)
            names.push_back (preset[IDs::custom_preset_name].toString());
        return names;
    }

    // Fills the link's transmit ring, down to the last few bytes, with packets the controller ignores,
    // without running the radio.
    void fillLink()
    {
        for (const std::size_t size : {100, 1})
            while (bridge->sendPacket (Bytes (size, 99)))
                ;
    }

    juce::ValueTree model{IDs::YUVO};
    juce::ValueTree bank{IDs::PRESET_BANK};
    std::unique_ptr<PresetBankLoader> loader;
};
} // namespace

TEST_F (BankLoaderTest, DownloadsTheStoredPresetsOneAfterAnother)
{
    storeOnController ({"One", "Two", "Three"});
    makeLoader();

    EXPECT_EQ (controller->countReceived (countId), 1);
    EXPECT_EQ (requestsReceived(), (std::vector<Request>{{5, 0, 0}, {5, 1, 0}, {5, 2, 0}}));
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_EQ (presetNames(), (std::vector<juce::String>{"One", "Two", "Three"}));
    EXPECT_EQ ((int) bank.getChild (2)[IDs::midi_channel], 2);
    EXPECT_EQ (bank.getChild (0).getChildWithName (IDs::MAPPING)[IDs::aux_midi].toString(), "90 3c 7f");
    EXPECT_TRUE (logText().contains ("Number of standalone presets: 3"));
    EXPECT_TRUE (loader->getPending().empty()) << "the presets the download inserts are not uploaded";

    // The download happens once; later ticks with nothing queued send nothing.
    tick (40);
    EXPECT_EQ (requestsReceived().size(), 3u);
    EXPECT_EQ (bank.getNumChildren(), 3);
}

// An empty controller bank ends the download at once; a preset added afterwards is uploaded.
TEST_F (BankLoaderTest, AnEmptyControllerBankTakesUploads)
{
    makeLoader();
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_TRUE (requestsReceived().empty());

    bank.appendChild (makePreset ("Added"), nullptr);
    tick();

    EXPECT_EQ (requestsReceived(), (std::vector<Request>{{0, 0, 0}}));
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    ASSERT_EQ (controllerBank().getRecords().size(), 1u);

    Yuvo::ByteReader in (controllerBank().getRecords()[0]);
    const auto stored = Yuvo::decodeStandalonePreset (in);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->name.toString(), "Added");
}

// A count beyond the bank's twelve places fetches the twelve, so edits do not wait behind the rest.
TEST_F (BankLoaderTest, ACountBeyondTheBankFetchesTwelve)
{
    controllerBank().setRecords (std::vector<Bytes> (12, sim::SimStandaloneBank::cannedRecord ("Stored", 0)));
    controller->setAnswerFault (countId, sim::SimController::AnswerFault::late);
    makeLoader();

    loader->handleResponse ({{1, countId, 1, 0}, Bytes{200}});
    settle();

    std::vector<Request> fetches;
    for (std::uint8_t i = 0; i < 12; ++i)
        fetches.push_back ({5, i, 0});
    EXPECT_EQ (requestsReceived(), fetches);
    EXPECT_EQ (bank.getNumChildren(), 12);
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_TRUE (logText().contains ("fetching the first 12"));
}

// An edit queued while the count is awaited waits for the download instead of ending it.
TEST_F (BankLoaderTest, AnEditBeforeTheCountAnswerWaitsForTheDownload)
{
    storeOnController ({"One", "Two"});
    controller->setAnswerFault (countId, sim::SimController::AnswerFault::late);
    makeLoader();

    loader->enqueue ({1, 0, 0});
    controller->releaseHeldAnswers();
    settle();

    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_EQ (bank.getNumChildren(), 2);
    tick();
    EXPECT_EQ (requestsReceived(), (std::vector<Request>{{5, 0, 0}, {5, 1, 0}, {1, 0, 0}}));
    EXPECT_TRUE (loader->isIn<fsm::idle>());
}

// An answer that is not the one awaited is ignored and the request goes out again after 8 ticks; one
// never answered is sent three times in all and then given up, and the download goes on.
TEST_F (BankLoaderTest, FaultyAnswersToAFetchAreIgnoredAndTheFetchSentAgain)
{
    const struct
    {
        const char* name;
        BankFault fault;
        int times;
        int fetchesOfFirst;
        std::vector<juce::String> presets;
    } cases[]{
        {"wrong echo", BankFault::wrongEcho, 1, 2, {"One", "Two"}},
        {"short answer", BankFault::shortAnswer, 1, 2, {"One", "Two"}},
        {"lost answer", BankFault::lost, 1, 2, {"One", "Two"}},
        {"never answered", BankFault::lost, 3, 3, {"Two"}},
    };

    storeOnController ({"One", "Two"});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bank.removeAllChildren (nullptr);
        controller->getStandaloneBank().failNext (bankId, c.fault, c.times);
        const auto before = requestsReceived().size();
        makeLoader();

        // Nothing else goes out while the first fetch waits for its answer.
        EXPECT_TRUE (loader->isIn<fsm::fetching_presets>());
        EXPECT_EQ (requestsReceived().size(), before + 1);
        EXPECT_EQ (bank.getNumChildren(), 0);

        tick (7);
        EXPECT_EQ (requestsReceived().size(), before + 1);
        tick (fsm::preset_bank_loader::ticksBeforeResend * 3);

        const auto requests = requestsReceived();
        const std::vector<Request> sent (requests.begin() + static_cast<std::ptrdiff_t> (before),
                                         requests.end());
        EXPECT_EQ (std::count (sent.begin(), sent.end(), Request{5, 0, 0}), c.fetchesOfFirst);
        EXPECT_EQ (std::count (sent.begin(), sent.end(), Request{5, 1, 0}), 1);
        EXPECT_EQ (presetNames(), c.presets);
        EXPECT_TRUE (loader->isIn<fsm::idle>());
    }

    EXPECT_TRUE (logText().contains (
        "No answer from the controller to standalone bank request {5, 0, 0} after 3 tries"));
}

// A count query that stays unanswered is sent again too; a short count answer counts nothing.
TEST_F (BankLoaderTest, ACountAnswerTooShortIsIgnored)
{
    storeOnController ({"One"});
    controllerBank().failNext (countId, BankFault::shortAnswer);
    makeLoader();
    EXPECT_TRUE (loader->isIn<fsm::requesting_num_presets>());

    tick (fsm::preset_bank_loader::ticksBeforeResend);
    EXPECT_EQ (controller->countReceived (countId), 2);
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_EQ (presetNames(), (std::vector<juce::String>{"One"}));
}

// A stored record the application cannot read is left out with a log line; the rest arrives.
TEST_F (BankLoaderTest, AnUnreadableRecordIsLeftOut)
{
    controllerBank().setRecords ({Bytes{1, 2, 3}, sim::SimStandaloneBank::cannedRecord ("Two", 1)});
    makeLoader();

    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_EQ (presetNames(), (std::vector<juce::String>{"Two"}));
    EXPECT_TRUE (logText().contains ("Standalone preset 0 from the controller could not be read; left out"));
}

TEST_F (BankLoaderTest, QueueMergesReuploadsAndKeepsToTheControllersTwelvePresets)
{
    controller->setAnswerFault (countId, sim::SimController::AnswerFault::silent);
    makeLoader();

    for (const auto& request : std::vector<Request>{{1, 2, 0},
                                                    {0, 1, 0},
                                                    {1, 2, 0},
                                                    {0, 1, 0},
                                                    {0, 12, 0},
                                                    {1, 13, 0},
                                                    {2, 12, 0},
                                                    {4, 2, 12},
                                                    {4, 12, 0},
                                                    {3, 0, 0}})
        loader->enqueue (request);

    EXPECT_EQ (loader->getPending(), (std::deque<Request>{{0, 1, 0}, {1, 2, 0}, {0, 1, 0}, {3, 0, 0}}));
    EXPECT_TRUE (logText().contains (
        "Standalone bank request {0, 12, 0} not sent: the controller keeps at most 12 presets"));
}

// A bank handed over in place of the device's bank is cut to 12, stripped of what only the desktop host
// knows, and uploaded after the old bank's removal.
TEST_F (BankLoaderTest, AHandedOverBankIsCutToTwelveAndUploaded)
{
    makeLoader();

    juce::ValueTree newBank (IDs::PRESET_BANK);
    for (int i = 0; i < 15; ++i)
        newBank.appendChild (makePreset ("P" + juce::String (i)), nullptr);

    model.removeChild (bank, nullptr);
    model.appendChild (newBank, nullptr);
    EXPECT_EQ (newBank.getNumChildren(), 12);
    EXPECT_TRUE (logText().contains ("Standalone bank holds 15 presets; the last 3 are left out"));

    for (const auto& preset : newBank)
    {
        EXPECT_FALSE (preset.hasProperty (IDs::open_by_default));
        EXPECT_FALSE (preset.getChildWithName (IDs::PLUGIN).isValid());
        EXPECT_FALSE (preset.getChildWithName (IDs::MAPPING).hasProperty (IDs::yuvo_id));
    }

    tick();
    std::vector<Request> requests{{3, 0, 0}};
    for (std::uint8_t i = 0; i < 12; ++i)
        requests.push_back ({0, i, 0});
    EXPECT_EQ (requestsReceived(), requests);
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_EQ (loader->getBank(), newBank);
    ASSERT_EQ (controllerBank().getRecords().size(), 12u);
}

// A move travels as the three request bytes alone; the controller's echo completes it.
TEST_F (BankLoaderTest, AMoveIsSentAloneAndCompletedByItsEcho)
{
    storeOnController ({"One", "Two", "Three"});
    makeLoader();
    const auto third = controllerBank().getRecords()[2];

    bank.moveChild (2, 0, nullptr);
    tick();

    const auto received = controller->getReceivedPackets();
    EXPECT_EQ (received.back(), (Bytes{1, bankId, 3, 0, 4, 2, 0}));
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_TRUE (loader->getPending().empty());
    EXPECT_EQ (controllerBank().getRecords()[0], third);
}

// Which edits of the model queue which request; display values and what only the desktop host
// knows never queue one, and nothing is queued for presets the controller cannot hold.
TEST_F (BankLoaderTest, ModelEditsQueueTheirRequests)
{
    controller->setAnswerFault (countId, sim::SimController::AnswerFault::silent);

    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        std::deque<Request> queued;
    } cases[]{
        {"mapping's aux MIDI",
         [] (juce::ValueTree& b)
         { b.getChild (1).getChild (1).setProperty (IDs::aux_midi, "91 3c 7f", nullptr); },
         {{1, 1, 0}}},
        {"display value",
         [] (juce::ValueTree& b)
         { b.getChild (1).getChild (1).setProperty (IDs::display_norm_t, 0.5, nullptr); },
         {}},
        {"mapping's parameter",
         [] (juce::ValueTree& b) { b.getChild (1).getChild (1).setProperty (IDs::parameter_id, 3, nullptr); },
         {}},
        {"preset's name",
         [] (juce::ValueTree& b) { b.getChild (2).setProperty (IDs::custom_preset_name, "X", nullptr); },
         {{1, 2, 0}}},
        {"open by default",
         [] (juce::ValueTree& b) { b.getChild (2).setProperty (IDs::open_by_default, false, nullptr); },
         {}},
        {"mapping added",
         [] (juce::ValueTree& b) { b.getChild (3).appendChild (juce::ValueTree (IDs::MAPPING), nullptr); },
         {{1, 3, 0}}},
        {"mapping removed",
         [] (juce::ValueTree& b) { b.getChild (3).removeChild (1, nullptr); },
         {{1, 3, 0}}},
        {"preset added",
         [] (juce::ValueTree& b) { b.addChild (makePreset ("New"), 1, nullptr); },
         {{0, 1, 0}}},
        {"preset removed", [] (juce::ValueTree& b) { b.removeChild (1, nullptr); }, {{2, 1, 0}}},
        {"13th preset removed", [] (juce::ValueTree& b) { b.removeChild (12, nullptr); }, {}},
        {"preset moved", [] (juce::ValueTree& b) { b.moveChild (2, 0, nullptr); }, {{4, 2, 0}}},
        {"bank removed", [this] (juce::ValueTree& b) { model.removeChild (b, nullptr); }, {{3, 0, 0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loader.reset();
        bank.removeAllChildren (nullptr);
        for (int i = 0; i < 13; ++i)
            bank.appendChild (makePreset ("P" + juce::String (i)), nullptr);

        makeLoader();
        c.edit (bank);
        EXPECT_EQ (loader->getPending(), c.queued);
    }
}

// While the download inserts presets, the user's additions are not uploaded over them.
TEST_F (BankLoaderTest, AdditionsDuringTheDownloadQueueNothing)
{
    storeOnController ({"One", "Two"});
    controllerBank().failNext (bankId, BankFault::lost);
    makeLoader();
    ASSERT_TRUE (loader->isIn<fsm::fetching_presets>());

    bank.appendChild (makePreset ("New"), nullptr);
    bank.getChild (0).appendChild (juce::ValueTree (IDs::MAPPING), nullptr);
    EXPECT_EQ (loader->getPending(), (std::deque<Request>{{5, 1, 0}}));
}

// A request the full link refuses stays first and the next tick sends it, while idle and while fetching.
TEST_F (BankLoaderTest, ARefusedSendIsTriedAgainOnTheNextTick)
{
    makeLoader();
    fillLink();
    bank.appendChild (makePreset ("Added"), nullptr);
    loader->tick();
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_EQ (loader->getPending().size(), 1u);

    settle();
    tick();
    EXPECT_EQ (requestsReceived(), (std::vector<Request>{{0, 0, 0}}));
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_TRUE (loader->getPending().empty());

    // The same for a fetch refused right after the count answer.
    storeOnController ({"One"});
    bank.removeAllChildren (nullptr);
    loader = std::make_unique<PresetBankLoader> (*this, bank);
    pump();
    fillLink();
    deliverArrived();
    EXPECT_TRUE (loader->isIn<fsm::fetching_presets>());
    EXPECT_EQ (loader->getPending().front(), (Request{5, 0, 0}));

    settle();
    tick();
    EXPECT_TRUE (loader->isIn<fsm::idle>());
    EXPECT_EQ (presetNames(), (std::vector<juce::String>{"One"}));
}

// A resend the full link refuses is no try: the request still goes out three times before it is given up.
TEST_F (BankLoaderTest, AResendRefusedByAFullLinkIsNotCountedAsATry)
{
    storeOnController ({"One"});
    controllerBank().failNext (bankId, BankFault::lost, 10);
    makeLoader();
    const auto fetchesSent = [this]
    {
        const auto requests = requestsReceived();
        return std::count (requests.begin(), requests.end(), Request{5, 0, 0});
    };

    tick (fsm::preset_bank_loader::ticksBeforeResend - 1);
    fillLink();
    loader->tick();
    settle();
    EXPECT_EQ (fetchesSent(), 1);

    tick (fsm::preset_bank_loader::ticksBeforeResend * 4);
    EXPECT_EQ (fetchesSent(), 3);
    EXPECT_TRUE (logText().contains (
        "No answer from the controller to standalone bank request {5, 0, 0} after 3 tries"));
}
