#include "LocalHttpServer.h"

#include "core/IdentifiersModel.h"
#include "processor/GoogleAnalyticsDestination.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace
{
using Event = juce::AnalyticsDestination::AnalyticsEvent;

constexpr int basePeriodMs = 20;
constexpr auto common = "v=1&aip=1&tid=UA-12345678-01&an=Kestrova&av=0.12.3&aid=com.example.kestrova";

Event makeEvent (const juce::String& name, int type,
                 std::initializer_list<std::pair<const char*, const char*>> parameters = {},
                 const juce::String& user = "u1")
{
    Event event;
    event.name = name;
    event.eventType = type;
    event.timestamp = 1234;
    event.userID = user;
    for (const auto& [key, value] : parameters)
        event.parameters.set (key, juce::String::fromUTF8 (value));
    return event;
}

LocalHttpServer::Response answer (int status, bool closeWithoutAnswer = false)
{
    LocalHttpServer::Response response;
    response.status = status;
    response.closeWithoutAnswer = closeWithoutAnswer;
    return response;
}

juce::StringArray bodyLines (const LocalHttpServer::Request& request)
{
    return juce::StringArray::fromTokens (request.body.toString(), "\n", {});
}

// Polls until the condition holds or a generous bound passes.
template <typename Condition>
bool waitUntil (Condition condition)
{
    for (int i = 0; i < messageLoop::generousBoundMs / 2 && !condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return condition();
}

// Each test has a settings folder of its own: what an earlier one saved there is not in its way.
class UsageStatistics : public testing::Test
{
protected:
    void SetUp() override { savedEventsFile().getParentDirectory().createDirectory(); }

    static juce::File savedEventsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Kestrova/analytics_events.xml");
    }

    // An upload the service holds back (below) waits for its answer as long as the bound.
    std::unique_ptr<GoogleAnalyticsDestination> makeDestination (const juce::URL& endpoint)
    {
        return std::make_unique<GoogleAnalyticsDestination> (
            endpoint, "UA-12345678-01", "com.example.kestrova", basePeriodMs, messageLoop::generousBoundMs);
    }
    std::unique_ptr<GoogleAnalyticsDestination> makeDestination()
    {
        return makeDestination (juce::URL (server.url ("/batch")));
    }

    // Gives consent and queues the events while the service holds back its answer to an upload of one event
    // of its own, so that the next pass finds them all queued: queued one by one beside the sending thread,
    // a pass between two of them would take only those before it. The held upload is the first request the
    // server records; the service answers the others as the handler says, or takes them. False when it never
    // came.
    bool queueBehindAHeldUpload (GoogleAnalyticsDestination& destination, const std::vector<Event>& events,
                                 const LocalHttpServer::Handler& answers = {})
    {
        std::promise<void> release;
        server.setHandler (
            [held = release.get_future().share(), answers] (const LocalHttpServer::Request& request)
            {
                if (!request.body.toString().contains ("&ea=held_upload&"))
                    return answers != nullptr ? answers (request) : LocalHttpServer::Response{};
                held.wait_for (std::chrono::milliseconds (messageLoop::generousBoundMs));
                return LocalHttpServer::Response{};
            });
        destination.setConsent (true);
        destination.logEvent (makeEvent ("held_upload", 0));
        if (!server.waitForRequests (1, messageLoop::generousBoundMs))
            return false;
        for (const auto& event : events)
            destination.logEvent (event);
        release.set_value();
        return true;
    }

    const PrivateHome home{"kestrova-usage"};
    LocalHttpServer server;
};
} // namespace

TEST_F (UsageStatistics, QueuedEventsGoInBatchesOfTwentyInOrder)
{
    auto destination = makeDestination();
    std::vector<Event> queued;
    for (int i = 0; i < 45; ++i)
        queued.push_back (makeEvent ("e" + juce::String (i), 0));
    // One more event, refused by the service, tells when the third batch's answer has been read: it is
    // sent on its own only once that batch has left the queue, and is then the only one kept.
    ASSERT_TRUE (queueBehindAHeldUpload (
        *destination, queued,
        [] (const LocalHttpServer::Request& request)
        { return answer (request.body.toString().contains ("&ea=e45&") ? 500 : 200); }));

    // The held upload, then the three batches.
    ASSERT_TRUE (server.waitForRequests (4, messageLoop::generousBoundMs));
    destination->logEvent (makeEvent ("e45", 0));
    ASSERT_TRUE (server.waitForRequests (5, messageLoop::generousBoundMs));
    destination.reset();

    const auto requests = server.getRequests();
    juce::StringArray sent;
    std::vector<int> sizes;
    for (std::size_t index = 1; index < 4; ++index)
    {
        const auto& request = requests[index];
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.path, "/batch");
        EXPECT_FALSE (request.body.toString().endsWith ("\n"));
        sizes.push_back (bodyLines (request).size());
        sent.addArray (bodyLines (request));
    }
    EXPECT_EQ (sizes, (std::vector<int>{20, 20, 5}));
    for (int i = 0; i < sent.size(); ++i)
        EXPECT_TRUE (sent[i].contains ("&ea=e" + juce::String (i) + "&")) << sent[i];
    for (std::size_t index = 4; index < requests.size(); ++index)
    {
        const auto lines = bodyLines (requests[index]);
        EXPECT_EQ (lines.size(), 1) << "the delivered batches are not sent again";
        EXPECT_TRUE (lines[0].contains ("&ea=e45&")) << lines[0];
    }

    const auto kept = juce::parseXML (savedEventsFile());
    ASSERT_NE (kept, nullptr);
    ASSERT_EQ (kept->getNumChildElements(), 1);
    EXPECT_EQ (kept->getChildElement (0)->getStringAttribute ("name"), "e45");
}

TEST_F (UsageStatistics, HitLinesFollowTheMeasurementProtocol)
{
    auto destination = makeDestination();
    ASSERT_TRUE (queueBehindAHeldUpload (
        *destination,
        {makeEvent ("delete_plugin", 0, {{"label", "Synthyuvo"}}),
         makeEvent ("page_view", 4, {{"page", "firmware_update"}}),
         makeEvent ("new_preset", 0, {{"value", "a b&c (d) \xc3\xa9"}}, "user 1"), makeEvent ("started", 1),
         makeEvent ("screen", 3, {{"screenName", "Main"}}), makeEvent ("odd", 9)}));

    ASSERT_TRUE (server.waitForRequests (2, messageLoop::generousBoundMs));
    const auto c = juce::String (common);
    juce::StringArray expected;
    for (const auto& line : std::initializer_list<juce::String>{
             c + "&t=event&cid=u1&ec=info&ea=delete_plugin&ev=&el=Synthyuvo",
             c + "&t=pageview&cid=u1&dh=&dp=firmware_update",
             c + "&t=event&cid=user%201&ec=info&ea=new_preset&ev=a%20b%26c%20(d)%20%C3%A9&el=",
             c + "&t=pageview&cid=u1&sc=start",
             c + "&t=screenview&cid=u1&cd=Main",
             c + "&",
         })
        expected.add (line);
    EXPECT_EQ (bodyLines (server.getRequests()[1]), expected);
}

TEST_F (UsageStatistics, FailedUploadsDoubleThePeriodAndAreSentAgainUntilOneIsTaken)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Response failure;
    };
    for (const auto& c : {Case{"server error", answer (500)}, Case{"not found", answer (404)},
                          Case{"closed without answer", answer (200, true)}})
    {
        SCOPED_TRACE (c.name);
        LocalHttpServer failing;
        std::atomic<GoogleAnalyticsDestination*> observed{nullptr};
        std::vector<int> periodsAtRequests;
        std::mutex mutex;
        failing.setHandler (
            [&] (const LocalHttpServer::Request&)
            {
                const std::scoped_lock lock (mutex);
                periodsAtRequests.push_back (observed.load()->getBatchPeriodMs());
                return periodsAtRequests.size() <= 3 ? c.failure : LocalHttpServer::Response{};
            });

        auto destination = makeDestination (juce::URL (failing.url ("/batch")));
        observed = destination.get();
        destination->logEvent (makeEvent ("a", 0));
        destination->logEvent (makeEvent ("b", 0));
        destination->setConsent (true);

        ASSERT_TRUE (failing.waitForRequests (4, 10000));
        ASSERT_TRUE (waitUntil ([&] { return destination->getBatchPeriodMs() == basePeriodMs; }));
        const auto requests = failing.getRequests();
        {
            const std::scoped_lock lock (mutex);
            EXPECT_EQ (
                std::vector<int> (periodsAtRequests.begin(), periodsAtRequests.begin() + 4),
                (std::vector<int>{basePeriodMs, 2 * basePeriodMs, 4 * basePeriodMs, 8 * basePeriodMs}));
        }
        for (const auto& request : requests)
            EXPECT_EQ (request.body.toString(), requests[0].body.toString());
        destination.reset();
        EXPECT_EQ (failing.getRequests().size(), 4u);
        EXPECT_FALSE (savedEventsFile().exists());
    }
}

TEST_F (UsageStatistics, AnUnreachableServiceDoublesThePeriod)
{
    juce::URL deadEndpoint;
    {
        LocalHttpServer gone;
        deadEndpoint = juce::URL (gone.url ("/batch"));
    }
    auto destination = makeDestination (deadEndpoint);
    destination->logEvent (makeEvent ("a", 0));
    destination->setConsent (true);

    std::vector<int> periods{destination->getBatchPeriodMs()};
    waitUntil (
        [&]
        {
            if (const auto now = destination->getBatchPeriodMs(); now != periods.back())
                periods.push_back (now);
            return periods.size() >= 4;
        });
    EXPECT_EQ (periods,
               (std::vector<int>{basePeriodMs, 2 * basePeriodMs, 4 * basePeriodMs, 8 * basePeriodMs}));
}

namespace
{
// A port that takes no connection: it listens but never accepts, and its queue is kept full, so that
// a connection to it waits for an answer that never comes.
class UnansweredPort
{
public:
    UnansweredPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 0);
        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);

        for (auto& filler : fillers)
        {
            filler = ::socket (AF_INET, SOCK_STREAM, 0);
            ::fcntl (filler, F_SETFL, O_NONBLOCK);
            ::connect (filler, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        }
    }

    ~UnansweredPort()
    {
        for (const auto filler : fillers)
            ::close (filler);
        ::close (listener);
    }

    juce::String url (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (port) + path;
    }

private:
    int listener = -1;
    int port = 0;
    std::array<int, 3> fillers{};
};

// Keeps the lines the framework logs while it lives.
struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        const std::scoped_lock lock (mutex);
        lines.add (message);
    }
    juce::String text()
    {
        const std::scoped_lock lock (mutex);
        return lines.joinIntoString ("\n");
    }

    std::mutex mutex;
    juce::StringArray lines;
};
} // namespace

TEST_F (UsageStatistics, ShuttingDownDuringAnUploadWaitsForTheUploadThreadInsteadOfKillingIt)
{
    constexpr int uploadTimeoutMs = 1000;
    UnansweredPort unanswered;
    CapturedLog log;
    auto destination =
        std::make_unique<GoogleAnalyticsDestination> (juce::URL (unanswered.url ("/batch")), "UA-12345678-01",
                                                      "com.example.kestrova", basePeriodMs, uploadTimeoutMs);
    destination->logEvent (makeEvent ("a", 0));
    destination->setConsent (true);
    // The upload starts at once and then waits for its connection.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    const auto start = std::chrono::steady_clock::now();
    destination.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (uploadTimeoutMs + 3000));
    EXPECT_FALSE (log.text().contains ("killing thread by force")) << log.text();
    EXPECT_TRUE (savedEventsFile().existsAsFile()) << "the event that was not sent is kept";
}

TEST (UsageStatisticsBackOff, IsCappedAtAnHour)
{
    constexpr auto hour = 60 * 60 * 1000;
    struct Case
    {
        int current;
        bool delivered;
        int expected;
    };
    for (const auto& c : {Case{1000, false, 2000}, Case{1800000, false, hour}, Case{2400000, false, hour},
                          Case{2097152000, false, hour}, Case{hour, false, hour}, Case{hour, true, 1000}})
        EXPECT_EQ (GoogleAnalyticsDestination::getNextPeriodMs (c.current, c.delivered, 1000), c.expected)
            << c.current << (c.delivered ? " delivered" : " failed");
}

TEST_F (UsageStatistics, EventsLeftAtTheEndAreKeptAndSentFirstInTheNextRun)
{
    server.respondWith (answer (500));
    {
        auto destination = makeDestination();
        destination->logEvent (makeEvent ("left_1", 0, {{"label", "Synthyuvo"}}));
        destination->logEvent (makeEvent ("left_2", 0, {{"value", "7"}}));
        destination->setConsent (true);
        ASSERT_TRUE (server.waitForRequests (1, 5000));
    }

    const auto saved = juce::parseXML (savedEventsFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("events"));
    ASSERT_EQ (saved->getNumChildElements(), 2);
    const auto* first = saved->getChildElement (0);
    EXPECT_TRUE (first->hasTagName ("google_analytics_event"));
    EXPECT_EQ (first->getStringAttribute ("name"), "left_1");
    EXPECT_EQ (first->getIntAttribute ("type"), 0);
    EXPECT_EQ (first->getIntAttribute ("timestamp"), 1234);
    EXPECT_EQ (first->getStringAttribute ("user_id"), "u1");
    ASSERT_NE (first->getChildByName ("parameters"), nullptr);
    EXPECT_EQ (first->getChildByName ("parameters")->getStringAttribute ("label"), "Synthyuvo");
    EXPECT_NE (first->getChildByName ("user_properties"), nullptr);

    LocalHttpServer next;
    auto destination = makeDestination (juce::URL (next.url ("/batch")));
    destination->logEvent (makeEvent ("new", 0));
    destination->setConsent (true);
    ASSERT_TRUE (next.waitForRequests (1, 5000));
    EXPECT_FALSE (savedEventsFile().exists());

    juce::StringArray names;
    for (const auto& request : next.getRequests())
        for (const auto& line : bodyLines (request))
            names.add (
                line.fromFirstOccurrenceOf ("&ea=", false, false).upToFirstOccurrenceOf ("&", false, false));
    EXPECT_EQ (names.joinIntoString (" "), "left_1 left_2 new");
    EXPECT_TRUE (bodyLines (next.getRequests()[0])[0].endsWith ("&el=Synthyuvo"));
}

TEST_F (UsageStatistics, AFileThatHoldsNoEventsRestoresNothingAndIsReplaced)
{
    struct Case
    {
        const char* name;
        std::string content;
        juce::StringArray restored;
    };
    const auto deep =
        juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);
    for (const auto& c :
         {Case{"not XML", "events <<", {}},
          // The framework's reader overflowed the stack on the first, read past the end of the text on
          // the second, and took the third for a whole file.
          Case{"nested too deep", "<events>" + deep.toStdString() + "</events>", {}},
          Case{"a reference cut short", "<events><google_analytics_event name=\"x&#x", {}},
          Case{"cut short in an end tag",
               R"(<events><google_analytics_event name="old" type="0" user_id="u1"/></even)",
               {}},
          Case{"another root", R"(<other><google_analytics_event name="x" type="0"/></other>)", {}},
          Case{"events without their pairs",
               R"(<events><google_analytics_event name="old" type="0" user_id="u1"/></events>)",
               {"old"}},
          // Overlong UTF-8 became strings that overran their copies.
          Case{"malformed text",
               "<events><google_analytics_event name=\"\xc1\xbf\xc1\xbf\" type=\"0\" "
               "user_id=\"u1\"/></events>",
               {}}})
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (savedEventsFile().replaceWithData (c.content.data(), c.content.size()));
        LocalHttpServer failing;
        failing.respondWith (answer (500));
        {
            auto destination = makeDestination (juce::URL (failing.url ("/batch")));
            destination->logEvent (makeEvent ("fresh", 0));
            destination->setConsent (true);
            // A pass may take the restored events before the new one is queued; a refused batch is
            // offered again with it added.
            juce::StringArray lines;
            ASSERT_TRUE (waitUntil (
                [&]
                {
                    for (const auto& request : failing.getRequests())
                        if (request.body.toString().contains ("&ea=fresh&"))
                        {
                            lines = bodyLines (request);
                            return true;
                        }
                    return false;
                }));

            auto expected = c.restored;
            expected.add ("fresh");
            juce::StringArray sent;
            for (const auto& line : lines)
                sent.add (line.fromFirstOccurrenceOf ("&ea=", false, false)
                              .upToFirstOccurrenceOf ("&", false, false));
            EXPECT_EQ (sent.joinIntoString (" "), expected.joinIntoString (" "));
            if (!c.restored.isEmpty())
            {
                EXPECT_TRUE (lines[0].endsWith ("&ea=old&ev=&el="));
            }
        }

        const auto saved = juce::parseXML (savedEventsFile());
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (saved->hasTagName ("events"));
        EXPECT_EQ (saved->getNumChildElements(), c.restored.size() + 1);
    }
}

TEST_F (UsageStatistics, AFailedSaveIsLoggedAndLeavesNoFileBehind)
{
    // A folder where the file should be: the finished temporary file cannot be moved over it.
    ASSERT_TRUE (savedEventsFile().getChildFile ("in the way").create());
    const auto logFile = juce::File::createTempFile ("usage-log");
    juce::FileLogger log (logFile, {});
    juce::Logger::setCurrentLogger (&log);
    server.respondWith (answer (500));
    {
        auto destination = makeDestination();
        destination->logEvent (makeEvent ("kept", 0));
        destination->setConsent (true);
        ASSERT_TRUE (server.waitForRequests (1, 5000));
    }
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_TRUE (logFile.loadFileAsString().contains ("Could not save 1 unsent usage events"));
    EXPECT_TRUE (savedEventsFile().isDirectory());
    EXPECT_EQ (savedEventsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0);
    logFile.deleteFile();
}

TEST_F (UsageStatistics, WithoutConsentNothingIsSentOrKept)
{
    ASSERT_TRUE (savedEventsFile().replaceWithText (
        R"(<events><google_analytics_event name="old" type="0" user_id="u1"/></events>)"));
    {
        auto destination = makeDestination();
        destination->setConsent (false);
        for (int i = 0; i < 25; ++i)
            destination->logEvent (makeEvent ("e", 0));
        EXPECT_FALSE (server.waitForRequests (1, 300));
    }
    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_FALSE (savedEventsFile().exists());
}

TEST_F (UsageStatistics, TheProcessorTellsTheDestinationTheUsersAnswer)
{
    juce::MemoryBlock consented;
    {
        KestrovaAudioProcessor earlier (createTestServices());
        earlier.getModel().getState().setProperty (IDs::analytics_enabled, true, nullptr);
        earlier.getStateInformation (consented);
    }

    auto services = createTestServices();
    GoogleAnalyticsDestination* destination = nullptr;
    services.createAnalyticsDestination = [&]
    {
        auto made = makeDestination();
        destination = made.get();
        return made;
    };
    KestrovaAudioProcessor processor (std::move (services));
    ASSERT_NE (destination, nullptr);

    processor.setStateInformation (consented.getData(), (int) consented.getSize());
    processor.logAnalyticsEvent ("page_view", {{"page", "Preset"}}, 4);
    EXPECT_TRUE (server.waitForRequests (1, 5000));

    processor.getModel().getState().setProperty (IDs::analytics_enabled, false, nullptr);
    destination->logEvent (makeEvent ("after", 0));
    EXPECT_FALSE (server.waitForRequests (2, 300));

    juce::Analytics::getInstance()->getDestinations().clear();
}
