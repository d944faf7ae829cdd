#pragma once

#include "platform/update/Appcast.h"
#include "platform/update/Updater.h"

namespace update
{
// Tells the user what a check found; called on the message thread.
class UpdateNotifier
{
public:
    virtual ~UpdateNotifier() = default;

    virtual void announce (const AppcastItem& item, const ApplicationDetails& installed) = 0;
    // Only for checks the user asked for.
    virtual void reportUpToDate (const ApplicationDetails& installed) = 0;
    virtual void reportFailure (const juce::String& error) = 0;
};

// Tells the user in alert windows; "Download" opens the item's address in the browser.
class AlertUpdateNotifier final : public UpdateNotifier
{
public:
    void announce (const AppcastItem& item, const ApplicationDetails& installed) override;
    void reportUpToDate (const ApplicationDetails& installed) override;
    void reportFailure (const juce::String& error) override;
};
} // namespace update
