#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in format of the built-in instruments. They are never scanned: the host adds their
// descriptions itself, and an instrument is made from the name in its description alone.
class InternalPluginFormat : public juce::AudioPluginFormat
{
public:
    InternalPluginFormat() = default;

    // Appends the Synthyuvo description, then the Drumyuvo one.
    void getAllTypes (juce::OwnedArray<juce::PluginDescription>& results);

    // A new instrument of that exact name, or null.
    static std::unique_ptr<juce::AudioPluginInstance> createInternalPluginInstance (const juce::String& name);

    juce::String getName() const override { return "Internal"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override
    {
        return fileOrIdentifier;
    }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override
    {
        return false;
    }

    // Calls back once, before returning: the instance, or null and the reason.
    void createPluginInstance (const juce::PluginDescription& description, double initialSampleRate,
                               int initialBufferSize, PluginCreationCallback callback) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPluginFormat)
};
