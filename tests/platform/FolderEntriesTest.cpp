#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// A bank file named by another program with an overlong form beside the user's banks: the chooser of
// "Load new" lists the folder as the framework does, which overran its name strings on such an entry.
TEST (FolderEntries, AFolderWithANameThatIsNotWellFormedListsTheOtherFiles)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (folder.getFile().getChildFile ("Live.xml").replaceWithText ("<PRESET_BANK/>"));
    for (const std::string name : {"bank\xc0\xaf.xml", "\xe0\x80\xaf\xe0\x80\xaf\xe0\x80\xaf.xml"})
    {
        const auto path = folder.getFile().getFullPathName().toStdString() + "/" + name;
        auto* file = std::fopen (path.c_str(), "w");
        ASSERT_NE (file, nullptr);
        std::fclose (file);
    }

    juce::StringArray listed;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.getFile(), false, "*.xml"))
        listed.add (entry.getFile().getFileName());

    EXPECT_EQ (listed, juce::StringArray ("Live.xml"));
    folder.getFile().deleteRecursively();
}
