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
