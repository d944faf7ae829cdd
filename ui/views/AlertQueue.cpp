#include "ui/views/AlertQueue.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "processor/BackgroundAlerts.h"
#include "processor/EditorLink.h"
#include "ui/views/Alerts.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int startUpWarningDelayMs = 1000;
} // namespace

AlertQueue::AlertQueue (juce::Component& shownOverComponent)
    : shownOver (shownOverComponent)
{
}

AlertQueue::~AlertQueue()
{
    // An alert centred over a component that is going would read it again at the next look-and-feel
    // change.
    dropAll();
    masterReference.clear();
}

void AlertQueue::queue (const AlertContent& content)
{
    queue (content, false);
}

void AlertQueue::queue (const AlertContent& content, bool bluetooth)
{
    queued.push_back ({content, bluetooth});
    showNext();
}

void AlertQueue::warnAtStartUp (EditorLink& link, juce::ValueTree state)
{
    startUpLink = &link;
    startUpState = std::move (state);
    if (!isTimerRunning())
        startTimer (startUpWarningDelayMs);
}

void AlertQueue::queueAtStartUp (const AlertContent& content)
{
    dueAtStartUp.push_back (content);
    if (!isTimerRunning())
        startTimer (startUpWarningDelayMs);
}

void AlertQueue::timerCallback()
{
    stopTimer();
    // The warnings decide on the state as it is when they are due, not as it was at start: the adapter or
    // the driver may have come up meanwhile.
    if (startUpLink != nullptr)
    {
        const model::Root root (startUpState);
        if (const auto status = root.bluetoothStatus())
            showBluetoothAlert (*status);
        if (!root.hasVirtualMidiDriver())
            queue (midiDriverAlertContent());
        // The queue lives in the editor or its view, which never outlive the processor: while the queue
        // stands, so does the link.
        for (const auto& notice : startUpLink->takeStartUpNotices())
            queue ({notice.title, notice.message, {}, {}});
        startUpLink = nullptr;
    }

    for (const auto& content : std::exchange (dueAtStartUp, {}))
        queue (content);
}

void AlertQueue::showBluetoothAlert (int status)
{
    const auto waiting =
        std::any_of (queued.begin(), queued.end(), [] (const auto& alert) { return alert.bluetooth; });
    if (bluetoothAlert != nullptr || waiting)
        return;

    if (const auto content = bluetoothAlertContent (status))
        queue (*content, true);
}

void AlertQueue::dropBluetoothAlert()
{
    queued.erase (
        std::remove_if (queued.begin(), queued.end(), [] (const auto& alert) { return alert.bluetooth; }),
        queued.end());
    if (bluetoothAlert != nullptr)
        bluetoothAlert->exitModalState (0);
}

void AlertQueue::dropAll()
{
    stopTimer();
    startUpLink = nullptr;
    dueAtStartUp.clear();
    queued.clear();
    if (shown != nullptr)
        shown->exitModalState (0);
}

void AlertQueue::showNext()
{
    if (shown != nullptr || waitingForTurn || queued.empty())
        return;

    // No key the user typed brought these on: they wait while a question is open.
    waitingForTurn = true;
    backgroundAlerts::openInTurn (
        [weak = juce::WeakReference<AlertQueue> (this)]
        {
            if (weak != nullptr)
                weak->showFront();
        });
}

void AlertQueue::showFront()
{
    waitingForTurn = false;
    if (shown != nullptr || queued.empty())
        return;

    const auto next = queued.front();
    queued.pop_front();
    shown = showAlert (&shownOver, next.content.title, next.content.message, next.content.linkText,
                       next.content.url,
                       [weak = juce::WeakReference<AlertQueue> (this)]
                       {
                           if (weak != nullptr)
                               weak->showNext();
                       });
    if (next.bluetooth)
        bluetoothAlert = shown;
}
