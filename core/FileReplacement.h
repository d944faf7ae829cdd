#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Writes the bytes to a temporary file beside `file` and renames it over `file`, so that a reader
// finds either the old content or the whole new one. False when any step fails, a short write
// included; `file` is then left as it was.
bool replaceFileContent (const juce::File& file, const void* data, std::size_t size);
