#pragma once

#include "processor/CommandMessages.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

// A processor built with the test services that notes the header's plug-in commands instead of
// carrying them out; every other message goes to the processor.
class CapturingProcessor : public KestrovaAudioProcessor
{
public:
    CapturingProcessor()
        : KestrovaAudioProcessor (createTestServices())
    {
    }

    void handleMessage (const juce::Message& message) override
    {
        if (const auto* add = dynamic_cast<const AddPlugin*> (&message))
            posted.add ("add " + juce::String (add->itemId));
        else if (dynamic_cast<const ShowPluginWindow*> (&message) != nullptr)
            posted.add ("window");
        else
            KestrovaAudioProcessor::handleMessage (message);
    }

    juce::StringArray posted;
};
