#pragma once

#include "ui/mappings/MappingList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The scrolling area of the main view that holds the grid of a preset's mapping editors.
class MappingListView : public juce::Component, private juce::FocusChangeListener
{
public:
    MappingListView (juce::ValueTree preset, juce::UndoManager& undoManager,
                     std::optional<juce::StringArray> parameterNames);
    ~MappingListView() override;

    void resized() override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    MappingList& getMappingList() noexcept { return mappingList; }

private:
    // A control of the grid that takes the focus is scrolled into sight.
    void globalFocusChanged (juce::Component* focused) override;

    MappingList mappingList;
    juce::Viewport viewport{juce::String()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingListView)
};
