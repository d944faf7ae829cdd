#include "ui/views/MappingListView.h"

MappingListView::MappingListView (juce::ValueTree preset, juce::UndoManager& undoManager,
                                  std::optional<juce::StringArray> parameterNames)
    : mappingList (preset, undoManager, std::move (parameterNames))
{
    addAndMakeVisible (viewport);
    // Without a preset (a controller's empty bank) there is nothing to add a mapping to.
    if (preset.isValid())
        viewport.setViewedComponent (&mappingList, false);

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

MappingListView::~MappingListView()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void MappingListView::resized()
{
    viewport.setBounds (getLocalBounds());

    // The cells wrap to the width left beside a scroll bar, so the bar never covers a column.
    auto area = getLocalBounds();
    const auto thickness = viewport.getScrollBarThickness();
    if (viewport.isVerticalScrollBarShown())
        area.setWidth (juce::jmax (0, area.getWidth() - thickness));
    if (viewport.isHorizontalScrollBarShown())
        area.setHeight (juce::jmax (0, area.getHeight() - thickness));

    mappingList.visibleArea = area;
    mappingList.updateSize (area);
}

void MappingListView::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr || !mappingList.isParentOf (focused))
        return;

    const auto area = mappingList.getLocalArea (focused, focused->getLocalBounds());
    const auto visible = viewport.getViewArea();
    auto position = visible.getPosition();
    if (area.getBottom() > visible.getBottom())
        position.y = area.getBottom() - visible.getHeight();
    if (area.getY() < position.y)
        position.y = area.getY();
    viewport.setViewPosition (position);
}
