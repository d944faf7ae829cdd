#include "ui/KestrovaEditor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

TEST (KestrovaEditor, ShowsTheNameOfThePresetEverySwitchMakesCurrent)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto bank = replaceBank (processor,
                             {makeTestPreset ("a", {}), makeTestPreset ("b", {}), makeTestPreset ("c", {})});
    for (auto preset : bank)
        preset.setProperty (IDs::custom_preset_name, "Preset " + preset[IDs::id].toString(), nullptr);
    bank.setProperty (IDs::selected_id, "a", nullptr);

    KestrovaEditor editor (processor);
    ASSERT_EQ (editor.getShownPresetName(), "Preset a");

    struct Case
    {
        const char* what;
        std::function<juce::Message*()> makeMessage;
        const char* shown;
    };
    const Case cases[] = {
        {"Up", [] { return new KestrovaAudioProcessor::IncrementPreset(); }, "Preset b"},
        {"digit 3", [] { return new KestrovaAudioProcessor::SelectPreset (2); }, "Preset c"},
        {"Down", [] { return new KestrovaAudioProcessor::DecrementPreset(); }, "Preset b"},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<juce::Message> message (c.makeMessage());
        processor.handleMessage (*message);
        EXPECT_EQ (editor.getShownPresetName(), c.shown) << c.what;
    }

    bank.getChildWithProperty (IDs::id, "b").setProperty (IDs::custom_preset_name, "Renamed", nullptr);
    EXPECT_EQ (editor.getShownPresetName(), "Renamed");
}
