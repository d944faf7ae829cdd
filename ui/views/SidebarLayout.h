#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Sidebar widths as the main view sets them; at the collapsed width only the trees and "+" remain.
constexpr int expandedSidebarWidth = 264;
constexpr int collapsedSidebarWidth = 45;

// Where the sidebar's parts go for its size and the height of the slot tree's rows.
struct SidebarLayout
{
    bool expanded = false;
    juce::Rectangle<int> deviceTree, bankName, presetTree, newPreset, load, save;
};

SidebarLayout sidebarLayout (juce::Rectangle<int> bounds, int deviceTreeContentHeight);

// Whether "+" may add a preset to the bank: a controller's own bank is full at twelve.
bool canAddPreset (const juce::ValueTree& bank);
