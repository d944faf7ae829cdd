#include "core/FileReplacement.h"

bool replaceFileContent (const juce::File& file, const void* data, std::size_t size)
{
    juce::TemporaryFile temporary (file);
    {
        // Unbuffered, so that a short write shows in the result of the write itself.
        juce::FileOutputStream stream (temporary.getFile(), 0);
        if (!stream.openedOk() || (size > 0 && !stream.write (data, size)))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.getFile().getSize() == (juce::int64) size &&
           temporary.overwriteTargetFileWithTemporary();
}
