#include "app/StandalonePluginHolder.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "processor/KestrovaAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct Holder : ::testing::Test
{
    juce::TemporaryFile settingsFile{".settings"};
    juce::PropertiesFile settings{settingsFile.getFile(), {}};

    std::unique_ptr<StandalonePluginHolder> makeHolder()
    {
        return std::make_unique<StandalonePluginHolder> (&settings, false);
    }

    static KestrovaAudioProcessor& processorOf (StandalonePluginHolder& holder)
    {
        return *dynamic_cast<KestrovaAudioProcessor*> (holder.processor.get());
    }

    static juce::Array<juce::File> keptAsideFiles()
    {
        return getLogFolder().findChildFiles (juce::File::findFiles, false, "Kestrova-unreadable-state*.txt");
    }

    void TearDown() override
    {
        for (auto& file : keptAsideFiles())
            file.deleteFile();
    }
};
} // namespace

TEST_F (Holder, TheStateSurvivesARestart)
{
    juce::String userId;
    {
        auto holder = makeHolder();
        auto& processor = processorOf (*holder);
        userId = processor.getUserId();
        processor.state.setProperty (IDs::sidebar_visible, false, nullptr);
        holder->savePluginState();
    }
    EXPECT_TRUE (settings.getValue (IDs::filterState.toString()).isNotEmpty());
    EXPECT_TRUE (settings.getBoolValue (IDs::shouldMuteInput.toString(), false)) << "input starts muted";

    auto holder = makeHolder();
    auto& processor = processorOf (*holder);
    EXPECT_EQ (processor.getUserId(), userId);
    EXPECT_FALSE ((bool) processor.state[IDs::sidebar_visible]);
    EXPECT_TRUE (keptAsideFiles().isEmpty());
}

TEST_F (Holder, AnUnreadableStateIsKeptAsideAndTheProgramStartsAfresh)
{
    static const char noiseBytes[] = "\x05\x01\xff\xfe not a tree";
    const juce::MemoryBlock noise (noiseBytes, sizeof (noiseBytes) - 1);

    struct Case
    {
        const char* what;
        juce::String text;
    };
    for (const auto& c :
         {Case{"not the memory-block text", "@@@ this is no state @@@"},
          Case{"a count longer than the text", "900.ABCD"}, Case{"a negative count", "-1.ABCD"},
          Case{"bytes that are no tree", noise.toBase64Encoding()}})
    {
        settings.setValue (IDs::filterState.toString(), c.text);
        {
            auto holder = makeHolder();
            const auto& processor = processorOf (*holder);
            EXPECT_EQ (processor.state.getChildWithName (IDs::PRESET_BANK).getNumChildren(), 16) << c.what;
        }

        const auto files = keptAsideFiles();
        ASSERT_EQ (files.size(), 1) << c.what;
        EXPECT_EQ (files[0].loadFileAsString(), c.text) << c.what;
        files[0].deleteFile();
    }
}
