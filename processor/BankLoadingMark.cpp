#include "processor/BankLoadingMark.h"

#include "core/IdentifiersModel.h"

BankLoadingMark::BankLoadingMark (juce::ValueTree rootToMark, const juce::ValueTree& bank,
                                  std::function<bool()> graphLoading)
    : graphCarriesOn (std::move (graphLoading))
{
    int plugins = 0;
    for (const auto& preset : bank)
        if (preset.getChildWithName (IDs::PLUGIN).isValid())
            ++plugins;

    if (plugins < slowLoadPlugins)
        return;

    root = rootToMark;
    root.setProperty (bankLoadingTotal, plugins, nullptr);
    root.setProperty (bankLoading, 0, nullptr);
}

BankLoadingMark::~BankLoadingMark()
{
    if (!root.isValid() || graphCarriesOn())
        return;
    root.removeProperty (bankLoading, nullptr);
    root.removeProperty (bankLoadingTotal, nullptr);
}
