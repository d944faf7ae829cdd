#include "core/FileReplacement.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
class FileReplacement : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrova-replacement");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;
};

juce::MemoryBlock bytesOf (char fill, std::size_t size)
{
    juce::MemoryBlock block (size);
    block.fillWith (static_cast<juce::uint8> (fill));
    return block;
}
} // namespace

TEST_F (FileReplacement, AWriteThatDoesNotFitLeavesTheOldFileAndNoTemporaryFile)
{
    const auto file = folder.getChildFile ("bank.xml");
    const auto old = bytesOf ('o', 32768);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));

    const auto bigger = bytesOf ('n', 32768);
    juce::Result result = juce::Result::ok();
    {
        const FileSizeLimit limit (8192);
        result = replaceFile (file, bigger.getData(), bigger.getSize());
    }

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "the file would be larger than the system allows");
    juce::MemoryBlock kept;
    ASSERT_TRUE (file.loadFileAsData (kept));
    EXPECT_TRUE (kept == old);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("bank.xml"));
}

TEST_F (FileReplacement, ALinkStaysALinkAndItsTargetIsReplaced)
{
    const auto target = folder.getChildFile ("dotfiles/Kestrova.settings");
    ASSERT_TRUE (target.create());
    ASSERT_TRUE (target.replaceWithText ("old"));
    ::chmod (target.getFullPathName().toRawUTF8(), 0600);
    const auto link = folder.getChildFile ("Kestrova.settings");
    ASSERT_TRUE (target.createSymbolicLink (link, false));

    ASSERT_TRUE (replaceFile (link, "new", 3).wasOk());

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
    struct stat status
    {
    };
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (FileReplacement, WhatIsNotARegularFileIsLeftAlone)
{
    const auto pipe = folder.getChildFile ("pipe.settings");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto subfolder = folder.getChildFile ("folder.settings");
    ASSERT_TRUE (subfolder.createDirectory());

    for (const auto& file : {pipe, subfolder})
    {
        SCOPED_TRACE (file.getFileName());
        const auto result = replaceFile (file, "x", 1);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "it is not a regular file");
    }
    EXPECT_TRUE (subfolder.isDirectory());
    EXPECT_EQ (namesInFolder(), juce::StringArray ("folder.settings", "pipe.settings"));
}

TEST_F (FileReplacement, LeftoversOfAnInterruptedSaveAreRemovedAndNothingElse)
{
    const auto file = folder.getChildFile ("Kestrova.settings");
    ASSERT_TRUE (file.replaceWithText ("kept"));
    for (const auto* name : {"Kestrova_temp1f2e3d4c.settings", "Kestrova_tempa0.settings",
                             "Kestrova_temporary.settings", "Kestrova_temp1f.xml", "Other_temp1f.settings"})
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));

    removeLeftoverTemporaryFiles (file);

    EXPECT_EQ (namesInFolder(), juce::StringArray ("Kestrova.settings", "Kestrova_temp1f.xml",
                                                   "Kestrova_temporary.settings", "Other_temp1f.settings"));
}
