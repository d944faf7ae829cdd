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
