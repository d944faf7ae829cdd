#pragma once

#include "ui/views/MainViewRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <vector>

class EditorLink;

// The warnings of the main window, shown one at a time in the order they came: two modal alerts at once
// stack in an order that need not be the one on screen, and the Close button in sight would wait for
// the hidden one. They take their turn with the program's other background alerts. It belongs to what
// outlives the views (the editor), so that a view rebuilt at start, when the saved bank or state arrives,
// neither drops nor repeats a warning. Message thread.
class AlertQueue : private juce::Timer
{
public:
    // The alerts are centred over the component, which outlives the queue.
    explicit AlertQueue (juce::Component& shownOver);
    // An alert still shown goes with its window.
    ~AlertQueue();

    void queue (const AlertContent& content);

    // A second after start, for the state as it is by then: Bluetooth not powered on, the MIDI driver
    // missing, then what the processor has to tell (a file of the user's set aside).
    void warnAtStartUp (EditorLink& link, juce::ValueTree state);
    // Queues the alert with the start-up warnings, a second from now.
    void queueAtStartUp (const AlertContent& content);

    // The Bluetooth warning for the status, unless one is shown or waiting already.
    void showBluetoothAlert (int status);
    // Takes the Bluetooth warning away, shown or waiting, once the adapter is powered on.
    void dropBluetoothAlert();
    // Takes every warning away, shown, waiting or not yet due: the program ends.
    void dropAll();

private:
    void queue (const AlertContent& content, bool bluetooth);
    // Asks for the next warning's turn; showFront shows it when it comes.
    void showNext();
    void showFront();
    // The start-up warnings fall due. The queue's own timer, so that nothing is left pending when the
    // window goes within the first second.
    void timerCallback() override;

    juce::Component& shownOver;
    struct QueuedAlert
    {
        AlertContent content;
        bool bluetooth = false;
    };
    std::deque<QueuedAlert> queued;
    juce::Component::SafePointer<juce::AlertWindow> shown;
    bool waitingForTurn = false;
    juce::Component::SafePointer<juce::AlertWindow> bluetoothAlert;
    EditorLink* startUpLink = nullptr;
    juce::ValueTree startUpState;
    std::vector<AlertContent> dueAtStartUp;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AlertQueue)
    JUCE_DECLARE_NON_COPYABLE (AlertQueue)
};
