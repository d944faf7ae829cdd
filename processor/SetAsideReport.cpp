#include "processor/SetAsideReport.h"

#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"

StartUpNotice describeSetAside (const juce::String& what, const juce::String& startsAfresh,
                                const juce::File& keptIn)
{
    auto message = what + " could not be read, so " + startsAfresh + ".";
    if (keptIn == juce::File())
        message << " It could not be set aside either.";
    else
        message << " It is kept unchanged in " << keptIn.getFullPathName() << ".";
    return {"Unreadable File Set Aside", message};
}

StartUpNotice describeLeftAlone (const juce::String& what, const juce::String& reason,
                                 const juce::String& startsAfresh)
{
    return {"Settings File Left Alone", what + " " + reason + ". It is left as it is, so " + startsAfresh +
                                            ", and nothing is saved to it until the next start."};
}

RepairedNames findRepairedNames (const juce::ValueTree& tree, const std::vector<MendedText>& mended)
{
    RepairedNames repaired;
    juce::ValueTree lastPreset;
    for (const auto& text : mended)
    {
        auto node = tree;
        juce::ValueTree preset;
        for (const auto index : text.path)
        {
            node = node.getChild (index);
            if (node.hasType (IDs::PRESET) && node.getParent().hasType (IDs::PRESET_BANK))
                preset = node;
        }

        if (preset.isValid())
        {
            if (preset != lastPreset)
                repaired.presets.add (getPresetName (preset));
            lastPreset = preset;
        }
        else if (node.hasType (IDs::PRESET_BANK))
        {
            repaired.bank = true;
        }
        else
        {
            repaired.elsewhere = true;
        }
    }
    return repaired;
}

namespace
{
// At most this many presets are named; the rest are counted.
constexpr int presetsNamed = 10;

juce::String listInWords (const juce::StringArray& items)
{
    if (items.size() <= 1)
        return items.joinIntoString ({});
    return items.joinIntoString (", ", 0, items.size() - 1) + " and " + items[items.size() - 1];
}

// What held the names, where they lay and how they were read.
juce::String describeRepairs (const juce::String& what, const RepairedNames& repaired)
{
    juce::StringArray places;
    if (!repaired.presets.isEmpty())
    {
        juce::StringArray named;
        for (int i = 0; i < juce::jmin (presetsNamed, repaired.presets.size()); ++i)
            named.add ("\"" + repaired.presets[i] + "\"");
        if (repaired.presets.size() > presetsNamed)
            named.add (juce::String (repaired.presets.size() - presetsNamed) + " more");
        places.add ((repaired.presets.size() == 1 ? "the preset " : "the presets ") + listInWords (named));
    }
    if (repaired.bank)
        places.add ("the preset bank's name");
    if (repaired.elsewhere)
        places.add ("a controller's name");

    return what + " held names with bytes that are not text, in " + listInWords (places) +
           ". They were read with \"" + juce::String::charToString (0xfffd) +
           "\" in place of those bytes; everything else was read as it was.";
}
} // namespace

StartUpNotice describeRepairedNames (const juce::String& what, const RepairedNames& repaired,
                                     const juce::File& keptIn)
{
    auto message = describeRepairs (what, repaired);
    if (keptIn == juce::File())
        message << " The session as it was could not be kept.";
    else
        message << " The session as it was is kept unchanged in " << keptIn.getFullPathName() << ".";
    return {"Names Repaired", message};
}

StartUpNotice describeRepairedBankFile (const juce::File& file, const RepairedNames& repaired)
{
    return {"Names Repaired", describeRepairs ("The preset bank file " + file.getFullPathName(), repaired) +
                                  " The file is left as it was: \"Save\" asks where to save the bank."};
}
