#pragma once

#include "ui/mappings/MappingList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The scrolling area of the main view that holds the grid of a preset's mapping editors.
class MappingListView : public juce::Component
{
public:
    MappingListView (juce::ValueTree preset, juce::UndoManager& undoManager,
                     std::optional<juce::StringArray> parameterNames);
    ~MappingListView() override;

    void resized() override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    MappingList& getMappingList() noexcept { return mappingList; }

private:
    MappingList mappingList;
    juce::Viewport viewport{juce::String()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingListView)
};
