#include "hosting/InternalPluginFormat.h"

#include <gtest/gtest.h>

namespace
{
struct Created
{
    int calls = 0;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

Created create (InternalPluginFormat& format, const juce::PluginDescription& description)
{
    auto result = std::make_shared<Created>();
    format.createPluginInstance (
        description, 48000.0, 512,
        [result] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            ++result->calls;
            result->instance = std::move (instance);
            result->error = error;
        });
    // The callback has run before the request returns.
    return std::move (*result);
}
} // namespace

TEST (InternalPluginFormat, ListsBothInstrumentsUnderIdsTheBanksUse)
{
    InternalPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.getAllTypes (types);
    format.getAllTypes (types);
    ASSERT_EQ (types.size(), 4);

    const juce::String expected[] = {"Internal-Synthyuvo-9b945a69-b27023f1",
                                     "Internal-Drumyuvo-928cdbff-f436179b"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (types[i]->createIdentifierString(), expected[i % 2]);
        EXPECT_EQ (types[i]->pluginFormatName, format.getName());
    }
}

TEST (InternalPluginFormat, AnswersTheFrameworksQuestions)
{
    InternalPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, "Synthyuvo:");
    EXPECT_TRUE (found.isEmpty());
    EXPECT_EQ (format.getName(), "Internal");
    EXPECT_TRUE (format.fileMightContainThisPluginType ("anything"));
    EXPECT_EQ (format.getNameOfPluginFromIdentifier ("Drumyuvo:"), "Drumyuvo:");
    EXPECT_FALSE (format.canScanForPlugins());
    EXPECT_TRUE (format.isTrivialToScan());
    EXPECT_TRUE (format.searchPathsForPlugins ({}, true, true).isEmpty());
    EXPECT_EQ (format.getDefaultLocationsToSearch().getNumPaths(), 0);
    EXPECT_FALSE (format.requiresUnblockedMessageThreadDuringCreation ({}));
}

TEST (InternalPluginFormat, CreatesAnInstrumentByItsExactNameOnly)
{
    InternalPluginFormat format;
    struct Case
    {
        const char* name;
        bool made;
    };
    const Case cases[] = {
        {"Synthyuvo", true}, {"Drumyuvo", true}, {"synthyuvo", false}, {"Organ", false}, {"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PluginDescription description;
        description.name = c.name;
        description.pluginFormatName = "Internal";
        description.uniqueId = 12345; // only the name decides

        const auto created = create (format, description);
        EXPECT_EQ (created.calls, 1);
        EXPECT_EQ (created.instance != nullptr, c.made);
        EXPECT_EQ (created.error, juce::String (c.made ? "" : "Invalid internal filter name"));
        if (created.instance != nullptr)
        {
            EXPECT_EQ (created.instance->getName(), c.name);
            EXPECT_EQ (created.instance->getPluginDescription().fileOrIdentifier,
                       juce::String (c.name) + ":");
        }
    }
}
