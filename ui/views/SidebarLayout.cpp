#include "ui/views/SidebarLayout.h"

#include "ui/views/PresetTreeHelpers.h"

SidebarLayout sidebarLayout (juce::Rectangle<int> bounds, int deviceTreeContentHeight)
{
    SidebarLayout layout;
    layout.expanded = bounds.getWidth() > collapsedSidebarWidth;

    auto area = bounds;
    const auto treeHeight = juce::jmin (area.getHeight(), juce::jmax (75, 25 + deviceTreeContentHeight));
    layout.deviceTree = area.removeFromTop (treeHeight);

    const auto bankRow = area.removeFromTop (32);
    auto row =
        juce::Rectangle<int> (bounds.getX() + 10, bankRow.getY() + 3, juce::jmax (0, bounds.getWidth() - 22),
                              juce::jmax (0, bankRow.getHeight() - 6));

    layout.presetTree = area.withTrimmedBottom (juce::jmin (40, area.getHeight()));

    if (layout.expanded)
    {
        const auto square = row.getHeight();
        layout.save = row.removeFromRight (square).reduced (2);
        layout.load = row.removeFromRight (square).reduced (2);
        layout.newPreset = row.removeFromRight (square).reduced (2);
        layout.bankName = row;
    }
    else
    {
        layout.newPreset = bounds.reduced (10).removeFromBottom (30).expanded (10);
    }
    return layout;
}

bool canAddPreset (const juce::ValueTree& bank)
{
    return presetRoomInBank (bank) > 0;
}
