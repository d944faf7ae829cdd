#include "ui/views/MappingListView.h"

MappingListView::MappingListView (juce::ValueTree, juce::UndoManager&, std::optional<juce::StringArray>)
{
    addAndMakeVisible (viewport);
}

MappingListView::~MappingListView() = default;

void MappingListView::resized()
{
    viewport.setBounds (getLocalBounds());
}
