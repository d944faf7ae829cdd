#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Set on the model's root while a bank that is slow to load (many plug-ins to make) takes the current
// bank's place: how many of its presets' plug-ins have been made, of how many. The window shows it
// meanwhile. Never saved.
inline const juce::Identifier bankLoading{"loading_bank"};
inline const juce::Identifier bankLoadingTotal{"loading_bank_total"};

// Marks the root, as a load that has made nothing yet, for as long as it lives when the bank holds
// enough plug-ins for its load to be seen; the plug-in graph carries the mark on while it loads them.
class BankLoadingMark
{
public:
    // graphCarriesOn: whether the graph is loading the bank now, asked when the mark goes; it then
    // leaves the mark to the graph.
    BankLoadingMark (juce::ValueTree root, const juce::ValueTree& bank, std::function<bool()> graphCarriesOn);
    ~BankLoadingMark();

    bool isMarking() const { return root.isValid(); }

    static constexpr int slowLoadPlugins = 16;

private:
    std::function<bool()> graphCarriesOn;
    juce::ValueTree root;

    JUCE_DECLARE_NON_COPYABLE (BankLoadingMark)
};
