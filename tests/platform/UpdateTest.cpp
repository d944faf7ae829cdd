#include "LocalHttpServer.h"
#include "core/TextFileCheck.h"
#include "platform/update/AppcastUpdater.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
using update::AppcastItem;

struct Notice
{
    juce::String kind;
    juce::String text;
};

class RecordingNotifier final : public update::UpdateNotifier
{
public:
    explicit RecordingNotifier (std::vector<Notice>& noticesToFill)
        : notices (noticesToFill)
    {
    }

    void announce (const AppcastItem& item, const update::ApplicationDetails& installed) override
    {
        notices.push_back ({"announce", item.version + " " + item.address + " over " + installed.version});
    }
    void reportUpToDate (const update::ApplicationDetails&) override { notices.push_back ({"upToDate", {}}); }
    void reportFailure (const juce::String& error) override { notices.push_back ({"failure", error}); }

private:
    std::vector<Notice>& notices;
};

std::string item (const std::string& version, const std::string& link)
{
    return "<item><title>Kestrova " + version + "</title><link>" + link +
           "</link><enclosure url=\"https://example.org/k.deb\" app:version=\"" + version + "\"/></item>";
}

std::string feed (const std::string& items)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:app=\"http://example.org/appcast\"><channel>"
           "<title>Kestrova</title>" +
           items + "</channel></rss>";
}

class UpdateCheck : public testing::Test
{
protected:
    UpdateCheck()
    {
        updater.setFeedAddress (server.url ("/appcast.xml"));
        updater.setPublicKey ("key");
        updater.setApplicationDetails ({"Brivo Zuvuveriziz", "Kestrova", "0.12.3"});
        updater.init();
    }

    std::vector<juce::String> logLines() const
    {
        const std::lock_guard lock (logMutex);
        return lines;
    }

    // Pumps the message loop until the check has ended and delivered what it found.
    void waitForOutcome()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (updater.isChecking() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        messageLoop::deliverPosted();
    }

    LocalHttpServer server;
    std::vector<Notice> notices;
    mutable std::mutex logMutex;
    std::vector<juce::String> lines;
    update::AppcastUpdater updater{std::make_unique<RecordingNotifier> (notices),
                                   [this] (const juce::String& line)
                                   {
                                       const std::lock_guard lock (logMutex);
                                       lines.push_back (line);
                                   },
                                   parseXmlBytesFromOutside,
                                   {1000, 3000, 64 * 1024}};
};

TEST (UpdateVersions, ComparePerDottedNumber)
{
    const struct
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"0.12.10", "0.12.3", 1}, {"1.0", "0.12.3", 1},    {"0.12.3", "0.12.3", 0},
        {"0.12", "0.12.0", 0},    {"0.9.9", "0.12.3", -1}, {"0.12.3", "0.12.3.1", -1},
    };
    for (const auto& c : cases)
    {
        const auto result = update::compareVersions (c.a, c.b);
        EXPECT_EQ ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F (UpdateCheck, AnnouncesOnlyTheNewestNewerItem)
{
    const struct
    {
        const char* name;
        std::string body;
        const char* expectedNotice; // empty: nothing announced
    } cases[] = {
        {"newer", feed (item ("0.13.0", "https://example.org/0.13")),
         "0.13.0 https://example.org/0.13 over 0.12.3"},
        {"equal", feed (item ("0.12.3", "https://example.org/0.12.3")), ""},
        {"older", feed (item ("0.9.1", "https://example.org/0.9.1")), ""},
        {"two items",
         feed (item ("0.12.10", "https://example.org/a") + item ("0.12.4", "https://example.org/b")),
         "0.12.10 https://example.org/a over 0.12.3"},
        {"version element",
         feed ("<item><app:version>1.0</app:version><link>https://example.org/1</link></item>"),
         "1.0 https://example.org/1 over 0.12.3"},
        // The address goes to the browser: a feed cannot make it open anything but a web page.
        {"file link", feed ("<item><link>file:///etc/passwd</link><app:version>2.0</app:version></item>"),
         "2.0  over 0.12.3"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        notices.clear();
        {
            const std::lock_guard lock (logMutex);
            lines.clear();
        }
        server.respondWith ({200, c.body, "application/rss+xml"});

        updater.checkWithoutWindow();
        waitForOutcome();

        if (*c.expectedNotice == 0)
            EXPECT_TRUE (notices.empty());
        else
        {
            ASSERT_EQ (notices.size(), 1u);
            EXPECT_EQ (notices[0].kind, "announce");
            EXPECT_EQ (notices[0].text, c.expectedNotice);
        }
    }
    EXPECT_EQ (server.getRequests().back().method, "GET");
    EXPECT_EQ (server.getRequests().back().path, "/appcast.xml");
}

TEST_F (UpdateCheck, FailuresAreLoggedAndAnnounceNothing)
{
    const struct
    {
        const char* name;
        LocalHttpServer::Response response;
    } cases[] = {
        {"malformed XML", {200, "<rss><channel><item>", "text/xml"}},
        // The framework's reader never returned from this one: the check spun for the whole session.
        {"a processing instruction inside an element", {200, "<s><?" "?>l", "text/xml"}},
        {"an overlong character", {200, "<rss version=\"2.0\">\xc0\xaf</rss>", "text/xml"}},
        {"HTML", {200, "<html><body><p>Moved</p></body></html>", "text/html"}},
        {"404", {404, feed (item ("0.13.0", "https://example.org/0.13")), "text/xml"}},
        {"500", {500, "", "text/plain"}},
        {"oversized",
         {200, feed (std::string (70 * 1024, ' ') + item ("0.13.0", "https://example.org")), "text/xml"}},
        {"slow", {200, feed (item ("0.13.0", "https://example.org")), "text/xml", 8000}},
        {"closed", {200, "", "text/xml", 0, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            const std::lock_guard lock (logMutex);
            lines.clear();
        }
        server.respondWith (c.response);

        updater.checkWithoutWindow();
        waitForOutcome();

        EXPECT_TRUE (notices.empty());
        ASSERT_EQ (logLines().size(), 1u);
        EXPECT_TRUE (logLines()[0].startsWith ("Update check failed: ")) << logLines()[0];
    }
}

TEST_F (UpdateCheck, NothingListeningIsLogged)
{
    juce::String address;
    {
        LocalHttpServer gone;
        address = gone.url ("/appcast.xml");
    }
    updater.setFeedAddress (address);

    updater.checkWithoutWindow();
    waitForOutcome();

    EXPECT_TRUE (notices.empty());
    ASSERT_EQ (logLines().size(), 1u);
    EXPECT_TRUE (logLines()[0].startsWith ("Update check failed: ")) << logLines()[0];
}

TEST_F (UpdateCheck, ACheckWithAWindowReportsUpToDateAndFailures)
{
    server.respondWith ({200, feed (item ("0.12.3", "https://example.org")), "text/xml"});
    updater.checkWithWindow();
    waitForOutcome();

    server.respondWith ({404, "", "text/plain"});
    updater.checkWithWindow();
    waitForOutcome();
    messageLoop::runUntil ([this] { return notices.size() >= 2; });

    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].kind, "upToDate");
    EXPECT_EQ (notices[1].kind, "failure");
    EXPECT_TRUE (notices[1].text.contains ("404"));
}

TEST_F (UpdateCheck, CleanUpEndsAHangingRequestAndReportsNothing)
{
    // Time-outs longer than the test, so only the clean-up can end the request.
    update::AppcastUpdater patient{std::make_unique<RecordingNotifier> (notices),
                                   [this] (const juce::String& line)
                                   {
                                       const std::lock_guard lock (logMutex);
                                       lines.push_back (line);
                                   },
                                   parseXmlBytesFromOutside,
                                   {30000, 60000, 64 * 1024}};
    patient.setFeedAddress (server.url ("/appcast.xml"));
    patient.init();
    server.respondWith ({200, feed (item ("0.13.0", "https://example.org")), "text/xml", 60000});
    patient.checkWithoutWindow();
    ASSERT_TRUE (server.waitForRequests (1, 10000));

    // A request the cancel did not end would be killed after 2 s, and that is logged.
    patient.cleanUp();

    messageLoop::deliverPosted();
    EXPECT_TRUE (notices.empty());
    EXPECT_TRUE (logLines().empty());
}

TEST_F (UpdateCheck, WithoutAFeedAddressNothingIsFetchedAndThatIsLoggedOnce)
{
    updater.setFeedAddress ({});
    updater.checkWithoutWindow();
    updater.checkWithWindow();
    messageLoop::deliverPosted();

    EXPECT_EQ (logLines().size(), 1u);
    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_TRUE (notices.empty());
}
} // namespace
