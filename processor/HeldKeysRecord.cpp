#include "processor/HeldKeysRecord.h"

#include "core/FileReplacement.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "core/TextFileCheck.h"
#include "platform/input/Keyboard.h"

#include <utility>

namespace
{
// A record names a few keys; anything much larger is no record of ours.
constexpr juce::int64 maxRecordBytes = 64 * 1024;

// One line per key: its number, then its name for whoever reads the file.
juce::String describeHeldKeys()
{
    juce::String text;
    for (const auto& key : keyboard::getHeldKeys())
        text << juce::String (key.key) << ' ' << key.name << '\n';
    return text;
}

std::vector<input::KeyId> readRecord (const juce::File& file)
{
    std::vector<input::KeyId> keys;
    if (file.getSize() > maxRecordBytes)
        return keys;
    if (const auto text = readWellFormedTextFile (file))
        for (const auto& line : juce::StringArray::fromLines (*text))
            if (const auto key = readInt (line); key > 0)
                keys.push_back ((input::KeyId) key);
    return keys;
}
} // namespace

HeldKeysRecord::HeldKeysRecord (juce::File recordFile)
    : file (std::move (recordFile))
{
    keyboard::setHeldKeysListener ([this] { triggerAsyncUpdate(); });
}

HeldKeysRecord::~HeldKeysRecord()
{
    keyboard::setHeldKeysListener (nullptr);
    // At the program's end no later message would bring the file up to date.
    cancelPendingUpdate();
    update();
}

void HeldKeysRecord::releaseKeysLeftDown()
{
    if (file.existsAsFile())
    {
        const auto released = keyboard::releaseKeysLeftDown (readRecord (file));
        if (!released.isEmpty())
            logMessage ("Keys left held down by a run that ended without letting go were released: {}",
                        released.joinIntoString (", "));
        if (!file.deleteFile())
            logMessage ("The record of held keys {} could not be removed", file.getFullPathName());
    }
    written = {};
    update();
}

void HeldKeysRecord::update()
{
    const auto text = describeHeldKeys();
    if (text == written)
        return;

    const auto done = text.isEmpty()
                          ? file.deleteFile()
                          : file.getParentDirectory().createDirectory() &&
                                replaceFileContent (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (done)
    {
        written = text;
        failureLogged = false;
    }
    else if (!std::exchange (failureLogged, true))
    {
        // Keys still go down and up; only a killed run's would stay down.
        logMessage ("The record of held keys {} could not be {}", file.getFullPathName(),
                    text.isEmpty() ? "removed" : "written");
    }
}

void HeldKeysRecord::handleAsyncUpdate()
{
    update();
}
