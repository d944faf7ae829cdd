#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <sys/types.h>

// The system calls through which a replacement writes, syncs and renames. A test puts its own in place
// to make one fail or to see the order in which they come; everything else calls the system's.
struct FileReplacementCalls
{
    std::function<ssize_t (int fd, const void* data, std::size_t size)> write;
    std::function<int (int fd)> fsync;
    std::function<int (const char* from, const char* to)> rename;

    // The system's own calls.
    static FileReplacementCalls system();
};

// Writes the bytes to a temporary file beside `file`, syncs them to the disk and renames the temporary
// file over `file`, so that a reader finds either the old content or the whole new one. A symbolic link
// is written through: the link stays and its target is replaced; a link that leads round in a circle,
// or to a folder that does not exist, is left as it is and the reason names the link's target. On
// failure `file` is left byte for byte as it was, the temporary file is removed, and the result holds
// the reason in words ("no space left on the disk").
juce::Result replaceFile (const juce::File& file, const void* data, std::size_t size,
                          const FileReplacementCalls& calls = FileReplacementCalls::system());

// The same, answering only whether it succeeded.
bool replaceFileContent (const juce::File& file, const void* data, std::size_t size);

// Removes the temporary files that a save of `file` interrupted by a crash or a kill left beside it.
void removeLeftoverTemporaryFiles (const juce::File& file);
