#include "platform/update/AppcastUpdater.h"

#include <optional>

namespace update
{
namespace
{
    constexpr int automaticCheckIntervalMs = 24 * 60 * 60 * 1000;
} // namespace

struct AppcastUpdater::Outcome
{
    juce::String error;
    std::optional<AppcastItem> newer;
};

class AppcastUpdater::CheckThread final : public juce::Thread
{
public:
    CheckThread (AppcastUpdater& owner, bool withWindowToUse)
        : juce::Thread ("Update check")
        , address (owner.feedAddress)
        , installed (owner.details)
        , options (owner.options)
        , log (owner.log)
        , readFeed (owner.readFeed)
        , target (&owner)
        , withWindow (withWindowToUse)
    {
    }

    // Ends the request at once; the thread then finishes without reporting.
    void cancel()
    {
        signalThreadShouldExit();
        const juce::ScopedLock lock (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }

private:
    void run() override
    {
        auto outcome = check();
        if (threadShouldExit())
            return;

        if (outcome.error.isNotEmpty())
            log ("Update check failed: " + outcome.error);
        else if (outcome.newer)
            log ("Update available: " + installed.name + " " + outcome.newer->version);
        else
            log ("No update newer than " + installed.version);

        juce::MessageManager::callAsync (
            [target = target, outcome, withWindow = withWindow]
            {
                if (auto* updater = target.get())
                    updater->deliver (outcome, withWindow);
            });
    }

    Outcome check()
    {
        juce::MemoryBlock body;
        if (auto error = fetch (body); error.isNotEmpty())
            return {error, {}};

        const auto root = readFeed (body);
        if (root == nullptr)
            return {"the feed is not XML", {}};

        const auto parsed = readAppcast (*root);
        if (const auto* error = std::get_if<juce::String> (&parsed))
            return {*error, {}};

        return {{}, findNewestNewer (std::get<std::vector<AppcastItem>> (parsed), installed.version)};
    }

    juce::String fetch (juce::MemoryBlock& body)
    {
        juce::WebInputStream request (juce::URL (address), false);
        request.withConnectionTimeout (options.connectTimeoutMs);
        {
            const juce::ScopedLock lock (streamLock);
            if (threadShouldExit())
                return "cancelled";
            stream = &request;
        }
        const auto error = read (request, body);

        const juce::ScopedLock lock (streamLock);
        stream = nullptr;
        return error;
    }

    // A server that stalls is dropped by the connection's low-speed limit (no progress within the
    // connection time-out); one that trickles is dropped here once the total time is up.
    juce::String read (juce::WebInputStream& request, juce::MemoryBlock& body)
    {
        const auto started = juce::Time::getMillisecondCounter();
        if (!request.connect (nullptr))
            return "no answer from " + address;

        if (const auto status = request.getStatusCode(); status != 200)
            return "the server answered " + juce::String (status);

        if (request.getTotalLength() > options.maxFeedBytes)
            return "the feed is larger than " + juce::String (options.maxFeedBytes) + " bytes";

        char buffer[8192];
        for (;;)
        {
            const auto count = request.read (buffer, (int) sizeof (buffer));
            if (count <= 0)
                break;

            body.append (buffer, (size_t) count);
            if (body.getSize() > (size_t) options.maxFeedBytes)
                return "the feed is larger than " + juce::String (options.maxFeedBytes) + " bytes";
            if (juce::Time::getMillisecondCounter() - started > (juce::uint32) options.totalTimeoutMs)
                return "no complete answer from " + address + " in time";
        }

        if (request.isError() ||
            (request.getTotalLength() >= 0 && (juce::int64) body.getSize() != request.getTotalLength()))
            return "the transfer from " + address + " broke off";
        return {};
    }

    const juce::String address;
    const ApplicationDetails installed;
    const Options options;
    const LogSink log;
    const FeedReader readFeed;
    const juce::WeakReference<AppcastUpdater> target;
    const bool withWindow;

    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
};

AppcastUpdater::AppcastUpdater (std::unique_ptr<UpdateNotifier> notifierToUse, LogSink logSink,
                                FeedReader feedReader, Options optionsToUse)
    : notifier (std::move (notifierToUse))
    , log (std::move (logSink))
    , readFeed (std::move (feedReader))
    , options (optionsToUse)
{
}

AppcastUpdater::~AppcastUpdater()
{
    cleanUp();
}

void AppcastUpdater::setFeedAddress (const juce::String& address)
{
    feedAddress = address;
}

void AppcastUpdater::setPublicKey (const juce::String& pem)
{
    publicKey = pem;
}

void AppcastUpdater::setApplicationDetails (const ApplicationDetails& newDetails)
{
    details = newDetails;
}

void AppcastUpdater::init()
{
    initialised = true;
}

void AppcastUpdater::checkWithoutWindow()
{
    startCheck (false);
}

void AppcastUpdater::checkWithWindow()
{
    startCheck (true);
}

void AppcastUpdater::setAutomaticChecks (bool enabled)
{
    if (enabled)
        startTimer (automaticCheckIntervalMs);
    else
        stopTimer();
}

void AppcastUpdater::cleanUp()
{
    cleanedUp = true;
    stopTimer();
    if (checkThread != nullptr)
    {
        checkThread->cancel();
        // A request that ignores the cancel is killed here; say so, it may leave curl mid-transfer.
        if (!checkThread->stopThread (2000))
            log ("Update check did not stop within 2 s and was ended");
    }
}

bool AppcastUpdater::isChecking() const
{
    return checkThread != nullptr && checkThread->isThreadRunning();
}

void AppcastUpdater::startCheck (bool withWindow)
{
    if (!initialised || cleanedUp)
        return;

    if (feedAddress.isEmpty())
    {
        if (!std::exchange (reportedMissingFeed, true))
            log ("Update check skipped: this build has no update feed");
        return;
    }

    if (isChecking())
        return;

    checkThread = std::make_unique<CheckThread> (*this, withWindow);
    checkThread->startThread();
}

void AppcastUpdater::deliver (const Outcome& outcome, bool withWindow)
{
    if (cleanedUp)
        return;

    if (outcome.newer)
        notifier->announce (*outcome.newer, details);
    else if (withWindow && outcome.error.isNotEmpty())
        notifier->reportFailure (outcome.error);
    else if (withWindow)
        notifier->reportUpToDate (details);
}

void AppcastUpdater::timerCallback()
{
    checkWithoutWindow();
}
} // namespace update
