#include "processor/SetAsideReport.h"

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
} // namespace

StartUpNotice describeRepairedNames (const juce::String& what, const RepairedNames& repaired,
                                     const juce::File& keptIn)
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

    auto message = what + " held names with bytes that are not text, in " + listInWords (places) +
                   ". They were read with \"" + juce::String::charToString (0xfffd) +
                   "\" in place of those bytes; everything else was read as it was.";
    if (keptIn == juce::File())
        message << " The session as it was could not be kept.";
    else
        message << " The session as it was is kept unchanged in " << keptIn.getFullPathName() << ".";
    return {"Names Repaired", message};
}
