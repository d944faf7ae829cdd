#include "firmware/dialog/FirmwareUpdateView.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"

namespace
{
void fillRow (std::pair<juce::Label, juce::Label>& row, const juce::String& caption,
              const juce::String& value)
{
    for (auto* label : {&row.first, &row.second})
        label->setJustificationType (juce::Justification::left);
    row.first.setText (caption, juce::dontSendNotification);
    row.second.setText (value, juce::dontSendNotification);
}

// The caption keeps the dialog's side margin; the value takes the rest of the row.
void placeRow (std::pair<juce::Label, juce::Label>& row, juce::Rectangle<int> area, int sideInset)
{
    const auto left = area.removeFromLeft (area.getWidth() / 2);
    row.first.setBounds (left.withTrimmedLeft (sideInset));
    row.second.setBounds (area);
}
} // namespace

FirmwareUpdateView::FirmwareUpdateView (juce::ValueTree tree, const juce::ValueTree& device,
                                        const Yuvo::Version& newVersion)
    : updateTree (std::move (tree))
    , progressBar (shownProgress)
    , updateButton ({}, "Start update")
{
    JUCE_ASSERT_MESSAGE_THREAD

    smoothedProgress.setCurrentAndTargetValue (getProgress (updateTree));
    shownProgress = juce::jlimit (0.0, 1.0, smoothedProgress.getCurrentValue());

    addAndMakeVisible (progressBar);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (updateButton);
    statusLabel.setJustificationType (juce::Justification::centred);

    updateTree.addListener (this);

    fillRow (currentVersionRow,
             "Current Version: ", device[IDs::firmware_version].toString().trimCharactersAtStart ("v"));
    fillRow (newVersionRow, "New Version: ", newVersion.toString());
    fillRow (serialNumberRow, "Serial Number: ", device[IDs::serial_number].toString());
    for (auto* row : {&currentVersionRow, &newVersionRow, &serialNumberRow})
    {
        addAndMakeVisible (row->first);
        addAndMakeVisible (row->second);
    }

    updateButton.setButtonText ("Click to update " + device[IDs::name].toString());
    updateButton.onClick = [this] { startUpdate(); };

    updateButton.setLookAndFeel (&dialogLookAndFeel);
    progressBar.setLookAndFeel (&dialogLookAndFeel);

    smoothedProgress.reset (smoothingSteps);
    startTimer (tickIntervalMs);
    setSize (300, 200);
}

FirmwareUpdateView::~FirmwareUpdateView()
{
    updateTree.removeListener (this);
}

double FirmwareUpdateView::getProgress (const juce::ValueTree& updateTree)
{
    const auto size = static_cast<int> (updateTree[IDs::firmware_size]);
    if (size <= 0)
        return 0.0;
    return static_cast<int> (updateTree.getProperty (IDs::offset, 0)) / static_cast<double> (size);
}

juce::String FirmwareUpdateView::getStatusText (const juce::ValueTree& updateTree)
{
    if (const auto error = updateTree[IDs::error].toString(); error.isNotEmpty())
        return "Update failed: " + error;
    if (!updateTree.hasProperty (IDs::offset))
        return "Starting update";
    // The last object's Execute can still fail after every byte arrived: only the updater knows.
    if (static_cast<bool> (updateTree[IDs::finished]))
        return "Your Yuvo is up to date";
    return "Your Yuvo is being updated!";
}

void FirmwareUpdateView::resized()
{
    auto area = getLocalBounds();
    const auto sideInset = (area.getWidth() - 250) / 2;

    area.removeFromBottom (10);
    progressBar.setBounds (area.removeFromBottom (25).reduced (sideInset, 4));
    area.removeFromBottom (10);

    for (auto* row : {&serialNumberRow, &newVersionRow, &currentVersionRow})
        placeRow (*row, area.removeFromBottom (20), sideInset);

    statusLabel.setBounds (area.reduced (4));
    updateButton.setBounds (area.reduced (sideInset, (area.getHeight() - 30) / 2));
}

void FirmwareUpdateView::timerCallback()
{
    shownProgress = juce::jlimit (0.0, 1.0, smoothedProgress.getNextValue());
}

void FirmwareUpdateView::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (property == IDs::offset)
        followProgress();
    else if (property != IDs::error && property != IDs::finished)
        return;

    postRefresh();
}

void FirmwareUpdateView::followProgress()
{
    // The first offset (a resumed transfer may start far in) is shown at once; later ones ramp.
    const auto progress = getProgress (updateTree);
    if (smoothedProgress.getCurrentValue() > 0.0)
        smoothedProgress.setTargetValue (progress);
    else
        smoothedProgress.setCurrentAndTargetValue (progress);
}

void FirmwareUpdateView::postRefresh()
{
    // The dialog, and this view with it, may be closed before the refresh runs.
    juce::MessageManager::callAsync (
        [view = juce::Component::SafePointer<FirmwareUpdateView> (this)]
        {
            if (view != nullptr)
                view->refresh();
        });
}

void FirmwareUpdateView::refresh()
{
    updateButton.setVisible (false);
    progressBar.setVisible (true);
    statusLabel.setText (getStatusText (updateTree), juce::dontSendNotification);
}

void FirmwareUpdateView::startUpdate()
{
    updateButton.setVisible (false);
    statusLabel.setText (getStatusText (updateTree), juce::dontSendNotification);
    postCommandChild (updateTree, IDs::START_UPDATE);
}
