#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Writes the bytes to a temporary file beside `file`, syncs them to the disk and renames the temporary
// file over `file`, so that a reader finds either the old content or the whole new one. A symbolic link
// is written through: the link stays and its target is replaced. On failure `file` is left byte for
// byte as it was, the temporary file is removed, and the result holds the reason in words ("no space
// left on the disk").
juce::Result replaceFile (const juce::File& file, const void* data, std::size_t size);

// The same, answering only whether it succeeded.
bool replaceFileContent (const juce::File& file, const void* data, std::size_t size);

// Removes the temporary files that a save of `file` interrupted by a crash or a kill left beside it.
void removeLeftoverTemporaryFiles (const juce::File& file);
