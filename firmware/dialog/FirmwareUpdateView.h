#pragma once

#include "core/YuvoRecords.h"
#include "firmware/dialog/UpdateDialogLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// The content of the firmware dialog: which firmware the controller has and which it gets, a button
// that starts the update, then a status line and a bar that follow the updater's FIRMWARE_UPDATE
// tree. It knows the updater only through that tree. Message thread only.
class FirmwareUpdateView : public juce::Component, private juce::ValueTree::Listener, public juce::Timer
{
public:
    static constexpr int smoothingSteps = 50;
    static constexpr int tickIntervalMs = 10;

    // device: the controller's YUVO node, or the BLUETOOTH_DEVICE node of a controller waiting in its
    // bootloader; read once, here.
    FirmwareUpdateView (juce::ValueTree updateTree, const juce::ValueTree& device,
                        const Yuvo::Version& newVersion);
    ~FirmwareUpdateView() override;

    // offset / firmware_size; 0 while the size is not positive. Not clamped.
    static double getProgress (const juce::ValueTree& updateTree);
    // The status line for the tree's present state: success only once the updater says it finished.
    static juce::String getStatusText (const juce::ValueTree& updateTree);

    void resized() override;
    // One step of the bar towards the latest progress.
    void timerCallback() override;

    double getShownProgress() const { return shownProgress; }
    juce::TextButton& getUpdateButton() { return updateButton; }
    juce::ProgressBar& getProgressBar() { return progressBar; }
    juce::Label& getStatusLabel() { return statusLabel; }
    const std::pair<juce::Label, juce::Label>& getCurrentVersionRow() const { return currentVersionRow; }
    const std::pair<juce::Label, juce::Label>& getNewVersionRow() const { return newVersionRow; }
    const std::pair<juce::Label, juce::Label>& getSerialNumberRow() const { return serialNumberRow; }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void followProgress();
    void postRefresh();
    void refresh();
    void startUpdate();

    // The look-and-feel outlives the components that use it, and the value outlives the bar bound to it.
    UpdateDialogLookAndFeel dialogLookAndFeel;
    juce::ValueTree updateTree;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> smoothedProgress;
    double shownProgress = 0.0;
    juce::ProgressBar progressBar;
    juce::Label statusLabel;
    std::pair<juce::Label, juce::Label> currentVersionRow, newVersionRow, serialNumberRow;
    juce::TextButton updateButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpdateView)
};
