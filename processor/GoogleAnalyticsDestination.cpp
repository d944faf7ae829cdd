#include "processor/GoogleAnalyticsDestination.h"

#include "core/ApplicationInfo.h"
#include "core/FileReplacement.h"
#include "core/Log.h"
#include "core/TextFileCheck.h"

namespace
{
juce::String escape (const juce::String& text)
{
    return juce::URL::addEscapeChars (text, true, true);
}

// "key=value" pairs joined with "&", every value escaped; a missing parameter gives an empty value.
juce::String joinPairs (std::initializer_list<std::pair<const char*, juce::String>> pairs)
{
    juce::StringArray joined;
    for (const auto& [key, value] : pairs)
        joined.add (juce::String (key) + "=" + escape (value));
    return joined.joinIntoString ("&");
}

void addPairs (juce::XmlElement& parent, const juce::String& tag, const juce::StringPairArray& pairs)
{
    auto* element = parent.createNewChildElement (tag);
    for (int i = 0; i < pairs.size(); ++i)
        element->setAttribute (pairs.getAllKeys()[i], pairs.getAllValues()[i]);
}

juce::StringPairArray readPairs (const juce::XmlElement* element)
{
    juce::StringPairArray pairs;
    if (element != nullptr)
        for (int i = 0; i < element->getNumAttributes(); ++i)
            pairs.set (element->getAttributeName (i), element->getAttributeValue (i));
    return pairs;
}

// The file may be damaged; what the framework's reader cannot take reads as no saved events.
std::unique_ptr<juce::XmlElement> parseSavedEvents (const juce::File& file)
{
    const auto text = readWellFormedTextFile (file);
    return text.has_value() ? parseXmlFromOutside (*text) : nullptr;
}
} // namespace

GoogleAnalyticsDestination::GoogleAnalyticsDestination (const juce::URL& batchEndpoint,
                                                        const juce::String& trackingIdToUse,
                                                        const juce::String& applicationIdToUse,
                                                        int basePeriodMsToUse, int uploadTimeoutMsToUse)
    : juce::ThreadedAnalyticsDestination ("GoogleAnalyticsThread")
    , endpoint (batchEndpoint)
    , trackingId (trackingIdToUse)
    , applicationId (applicationIdToUse)
    , basePeriodMs (basePeriodMsToUse)
    , uploadTimeoutMs (uploadTimeoutMsToUse)
    , periodMs (basePeriodMsToUse)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile (ApplicationInfo::name);
    folder.createDirectory();
    savedEventsFile = folder.getChildFile ("analytics_events.xml");

    startAnalyticsThread (basePeriodMs);
}

GoogleAnalyticsDestination::~GoogleAnalyticsDestination()
{
    // One more period lets the thread send what is still queued. Then the thread is stopped, and waited
    // for, before the upload stream it may be using goes: a stop cancels the upload, and an upload
    // that does not notice ends within its time-out. A thread killed by force would leave the stream
    // in use while it is destroyed.
    juce::Thread::sleep (basePeriodMs);
    stopAnalyticsThread (-1);
}

void GoogleAnalyticsDestination::setConsent (bool given)
{
    consent = given ? Consent::given : Consent::refused;
}

int GoogleAnalyticsDestination::getNextPeriodMs (int currentMs, bool delivered, int baseMs)
{
    if (delivered)
        return baseMs;
    return (int) juce::jmin ((juce::int64) currentMs * 2, (juce::int64) maximumPeriodMs);
}

juce::String GoogleAnalyticsDestination::formatHitLine (const AnalyticsEvent& event) const
{
    const auto common =
        "v=1&aip=1&tid=" + trackingId + "&" +
        joinPairs ({{"an", ApplicationInfo::name}, {"av", ApplicationInfo::version}, {"aid", applicationId}});

    const auto& parameters = event.parameters;
    const auto user = event.userID;
    juce::String part;
    switch (event.eventType)
    {
        case 0:
            part = joinPairs ({{"t", "event"},
                               {"cid", user},
                               {"ec", "info"},
                               {"ea", event.name},
                               {"ev", parameters.getValue ("value", {})},
                               {"el", parameters.getValue ("label", {})}});
            break;
        case 1:
            part = joinPairs ({{"t", "pageview"}, {"cid", user}, {"sc", "start"}});
            break;
        case 2:
            part = joinPairs ({{"t", "pageview"}, {"cid", user}, {"sc", "end"}});
            break;
        case 3:
            part = joinPairs (
                {{"t", "screenview"}, {"cid", user}, {"cd", parameters.getValue ("screenName", {})}});
            break;
        case 4:
            part = joinPairs ({{"t", "pageview"},
                               {"cid", user},
                               {"dh", parameters.getValue ("host", {})},
                               {"dp", parameters.getValue ("page", {})}});
            break;
        default:
            break;
    }
    const auto line = fmt::format ("{}&{}", common, part);
    return juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()));
}

bool GoogleAnalyticsDestination::logBatchedEvents (const juce::Array<AnalyticsEvent>& events)
{
    const auto consentNow = consent.load();
    // Refused: the batch is dropped, as if delivered. Not yet known: it waits, without backing off.
    if (consentNow == Consent::refused)
        return true;
    if (consentNow == Consent::unknown)
        return false;

    juce::StringArray lines;
    for (const auto& event : events)
        lines.add (formatHitLine (event));

    juce::WebInputStream* stream = nullptr;
    {
        const juce::ScopedLock lock (webStreamCreation);
        if (shouldExit)
            return false;
        webStream = std::make_unique<juce::WebInputStream> (
            endpoint.withPOSTData (lines.joinIntoString ("\n")), true);
        webStream->withConnectionTimeout (uploadTimeoutMs);
        stream = webStream.get();
    }

    // Only a 2xx answer means the service took the batch; anything else is sent again.
    const auto delivered = stream->connect (nullptr) && stream->getStatusCode() / 100 == 2;
    periodMs = getNextPeriodMs (periodMs, delivered, basePeriodMs);
    setBatchPeriod (periodMs);
    return delivered;
}

void GoogleAnalyticsDestination::stopLoggingEvents()
{
    const juce::ScopedLock lock (webStreamCreation);
    shouldExit = true;
    if (webStream != nullptr)
        webStream->cancel();
}

void GoogleAnalyticsDestination::saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave)
{
    if (consent == Consent::refused)
    {
        savedEventsFile.deleteFile();
        return;
    }

    auto root = parseSavedEvents (savedEventsFile);
    if (root == nullptr || !root->hasTagName ("events"))
        root = std::make_unique<juce::XmlElement> ("events");

    for (const auto& event : eventsToSave)
    {
        auto* element = root->createNewChildElement ("google_analytics_event");
        element->setAttribute ("name", event.name);
        element->setAttribute ("type", event.eventType);
        element->setAttribute ("timestamp", juce::String ((juce::int64) event.timestamp));
        element->setAttribute ("user_id", event.userID);
        addPairs (*element, "parameters", event.parameters);
        addPairs (*element, "user_properties", event.userProperties);
    }

    const auto text = root->toString();
    if (const auto saved = replaceFile (savedEventsFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
        saved.failed())
        logMessage ("Could not save {} unsent usage events to {}: {}", eventsToSave.size(),
                    savedEventsFile.getFullPathName(), saved.getErrorMessage());
}

void GoogleAnalyticsDestination::restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue)
{
    const auto saved = readSavedEvents (savedEventsFile);
    if (!saved.has_value())
        return;

    restoredEventQueue.insert (restoredEventQueue.end(), saved->begin(), saved->end());
    savedEventsFile.deleteFile();
}

std::optional<std::vector<juce::AnalyticsDestination::AnalyticsEvent>>
readSavedEvents (const juce::File& file)
{
    const auto root = parseSavedEvents (file);
    if (root == nullptr || !root->hasTagName ("events"))
        return std::nullopt;

    std::vector<juce::AnalyticsDestination::AnalyticsEvent> events;
    for (const auto* element : root->getChildWithTagNameIterator ("google_analytics_event"))
    {
        juce::AnalyticsDestination::AnalyticsEvent event;
        event.name = element->getStringAttribute ("name");
        event.eventType = element->getIntAttribute ("type", 0);
        event.timestamp = (juce::uint32) element->getStringAttribute ("timestamp", "0").getLargeIntValue();
        event.parameters = readPairs (element->getChildByName ("parameters"));
        event.userID = element->getStringAttribute ("user_id");
        event.userProperties = readPairs (element->getChildByName ("user_properties"));
        events.push_back (event);
    }
    return events;
}
