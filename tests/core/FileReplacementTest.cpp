#include "core/FileReplacement.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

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

    // The folder holds the file alone, with exactly these bytes.
    void expectAloneHolding (const juce::File& file, const juce::MemoryBlock& bytes) const
    {
        juce::MemoryBlock held;
        EXPECT_TRUE (file.loadFileAsData (held));
        EXPECT_TRUE (held == bytes);
        EXPECT_EQ (namesInFolder(), juce::StringArray (file.getFileName()));
    }

    juce::File folder;
};

// The file an open descriptor names, as the system reports it.
juce::File fileOfDescriptor (int fd)
{
    char path[PATH_MAX] = {};
    const auto link = "/proc/self/fd/" + std::to_string (fd);
    const auto length = ::readlink (link.c_str(), path, sizeof (path) - 1);
    return length > 0 ? juce::File (juce::String::fromUTF8 (path, (int) length)) : juce::File();
}

// What a replacement asked of the system, in order, the temporary file's name written as "temporary".
struct RecordingCalls
{
    explicit RecordingCalls (const juce::File& folderToUse)
        : folder (folderToUse)
    {
        calls.fsync = [this] (int fd)
        {
            seen.add ("fsync " + nameOf (fileOfDescriptor (fd)));
            return ::fsync (fd);
        };
        calls.rename = [this] (const char* from, const char* to)
        {
            seen.add ("rename " + nameOf (juce::File (from)) + " " + nameOf (juce::File (to)));
            return ::rename (from, to);
        };
    }

    juce::String nameOf (const juce::File& file) const
    {
        if (file == folder)
            return "folder";
        return file.getFileName().contains ("_temp") ? "temporary" : file.getFileName();
    }

    juce::File folder;
    juce::StringArray seen;
    FileReplacementCalls calls = FileReplacementCalls::system();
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
    expectAloneHolding (file, old);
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

TEST_F (FileReplacement, TheBytesReachTheDiskBeforeTheRenameMakesThemTheFile)
{
    const auto file = folder.getChildFile ("bank.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));
    RecordingCalls recording (folder);

    ASSERT_TRUE (replaceFile (file, "new", 3, recording.calls).wasOk());

    EXPECT_EQ (recording.seen,
               juce::StringArray ("fsync temporary", "rename temporary bank.xml", "fsync folder"));
    EXPECT_EQ (file.loadFileAsString(), "new");
}

TEST_F (FileReplacement, ShortAndInterruptedWritesAreCarriedOnToTheLastByte)
{
    const auto file = folder.getChildFile ("bank.xml");
    const auto bytes = bytesOf ('b', 10000);
    auto calls = FileReplacementCalls::system();
    auto interrupted = false;
    calls.write = [&interrupted] (int fd, const void* data, std::size_t size) -> ssize_t
    {
        if (!std::exchange (interrupted, true))
        {
            errno = EINTR;
            return -1;
        }
        interrupted = false;
        return ::write (fd, data, std::min<std::size_t> (size, 7));
    };

    ASSERT_TRUE (replaceFile (file, bytes.getData(), bytes.getSize(), calls).wasOk());

    expectAloneHolding (file, bytes);
}

TEST_F (FileReplacement, AFailingCallIsToldInWordsAndLeavesTheFileAsItWasWithNoTemporaryFile)
{
    struct Case
    {
        const char* what;
        std::function<void (FileReplacementCalls&)> breakCalls;
        const char* told;
    };
    const auto failWith = [] (int error)
    {
        errno = error;
        return -1;
    };
    const std::vector<Case> cases{
        {"a write that takes no byte",
         [] (FileReplacementCalls& calls)
         { calls.write = [] (int, const void*, std::size_t) { return (ssize_t) 0; }; },
         "no space left on the disk"},
        {"a write that fails",
         [&] (FileReplacementCalls& calls)
         { calls.write = [&] (int, const void*, std::size_t) { return (ssize_t) failWith (EIO); }; },
         "input/output error"},
        {"a sync that fails",
         [&] (FileReplacementCalls& calls) { calls.fsync = [&] (int) { return failWith (EIO); }; },
         "input/output error"},
        {"a sync that finds the disk full",
         [&] (FileReplacementCalls& calls) { calls.fsync = [&] (int) { return failWith (ENOSPC); }; },
         "no space left on the disk"},
        {"a rename that is refused",
         [&] (FileReplacementCalls& calls)
         { calls.rename = [&] (const char*, const char*) { return failWith (EACCES); }; },
         "permission denied"}};

    const auto file = folder.getChildFile ("bank.xml");
    const auto old = bytesOf ('o', 5000);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));
    const auto bigger = bytesOf ('n', 9000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto calls = FileReplacementCalls::system();
        c.breakCalls (calls);

        const auto result = replaceFile (file, bigger.getData(), bigger.getSize(), calls);

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.told);
        expectAloneHolding (file, old);
    }
}

TEST_F (FileReplacement, ALinkThatLeadsToNoFileIsKeptAndItsTargetNamed)
{
    struct Case
    {
        const char* what;
        juce::String linkTarget;
        // The link in between, for a circle of two.
        juce::String otherLink;
        juce::String told;
    };
    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    const std::vector<Case> cases{
        {"a link to itself", "Kestrova.settings", {}, "it is a symbolic link to itself"},
        {"a circle of two links", "other.settings", "Kestrova.settings",
         "it is a symbolic link to " + path ("other.settings") + ", and the links go round in a circle"},
        {"a link into a folder that is gone, by a path of its own",
         "../" + folder.getFileName() + "/gone/Kestrova.settings",
         {},
         "it is a symbolic link to " + path ("gone/Kestrova.settings") + ", whose folder " + path ("gone") +
             " does not exist"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto link = folder.getChildFile ("Kestrova.settings");
        ASSERT_EQ (::symlink (c.linkTarget.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        const auto other = folder.getChildFile ("other.settings");
        if (c.otherLink.isNotEmpty())
        {
            ASSERT_EQ (::symlink (c.otherLink.toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
        }

        const auto result = replaceFile (link, "new", 3);

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.told);
        EXPECT_TRUE (link.isSymbolicLink()) << "the link is not replaced by a file";
        EXPECT_EQ (link.getNativeLinkedTarget(), c.linkTarget);
        link.deleteFile();
        other.deleteFile();
        EXPECT_EQ (namesInFolder(), juce::StringArray());
    }
}
