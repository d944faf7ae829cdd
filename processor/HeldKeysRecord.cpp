#include "processor/HeldKeysRecord.h"

#include "core/FileReplacement.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "platform/input/Keyboard.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

namespace
{
// A record names a few keys; anything much larger is no record of ours.
constexpr juce::int64 maxRecordBytes = 64 * 1024;
const juce::String displayField = "display ";
const juce::String processField = "process ";

// ":1" and ":1.0" are the same server.
juce::String serverOf (const juce::String& displayName)
{
    const auto screen = displayName.fromLastOccurrenceOf (":", false, false);
    return screen.containsChar ('.') ? displayName.upToLastOccurrenceOf (".", false, false) : displayName;
}

// The time the process started, in clock ticks since boot, so that a later process given the same
// number is not taken for it; nothing when the system does not say.
std::optional<juce::int64> startTimeOf (int pid)
{
    // The system reports no size for the file: read as much as there is.
    char bytes[1024] = {};
    const auto fd = ::open (("/proc/" + juce::String (pid) + "/stat").toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto read = ::read (fd, bytes, sizeof (bytes) - 1);
    ::close (fd);
    if (read <= 0)
        return std::nullopt;
    // The fields after the command name, which may hold spaces and any bytes itself, so it is never
    // taken for text; the start time is the 20th of them.
    const std::string stat (bytes, (size_t) read);
    const auto nameEnd = stat.rfind (')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    const auto fields =
        juce::StringArray::fromTokens (juce::String (stat.substr (nameEnd + 1)).trim(), " ", "");
    constexpr int startTimeField = 19;
    if (fields.size() <= startTimeField || !fields[startTimeField].containsOnly ("0123456789"))
        return std::nullopt;
    return fields[startTimeField].getLargeIntValue();
}

bool isRunning (int pid, std::optional<juce::int64> startTime)
{
    if (pid <= 0 || pid == (int) getpid() || (::kill (pid, 0) != 0 && errno != EPERM))
        return false;
    const auto now = startTimeOf (pid);
    return !startTime || !now || *startTime == *now;
}

struct Record
{
    juce::String display;
    int pid = 0;
    std::optional<juce::int64> startTime;
    std::vector<input::KeyId> keys;
};

// The record's first lines: the display and the process that holds the keys.
juce::String describeWriter (const juce::String& display)
{
    juce::String text;
    text << displayField << display << '\n' << processField << juce::String ((int) getpid());
    if (const auto start = startTimeOf ((int) getpid()))
        text << ' ' << juce::String (*start);
    return text << '\n';
}

Record parse (const juce::String& text)
{
    Record record;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.startsWith (displayField))
        {
            record.display = line.substring (displayField.length());
        }
        else if (line.startsWith (processField))
        {
            const auto fields =
                juce::StringArray::fromTokens (line.substring (processField.length()), " ", "");
            record.pid = readInt (fields[0]);
            if (fields.size() > 1 && fields[1].containsOnly ("0123456789"))
                record.startTime = fields[1].getLargeIntValue();
        }
        else if (const auto key = readInt (line); key > 0)
        {
            record.keys.push_back ((input::KeyId) key);
        }
    }
    return record;
}

// The text of the record; nothing, with the reason, when it is no plain file of this user's: a link or
// a file another user put there could name keys to take from whoever holds them.
std::pair<std::optional<juce::String>, juce::String> readOwnRecord (const juce::File& file)
{
    const auto fd =
        ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, errno == ELOOP ? "it is a link" : "it could not be opened"};

    std::pair<std::optional<juce::String>, juce::String> result{std::nullopt, {}};
    struct stat status
    {
    };
    if (::fstat (fd, &status) != 0 || !S_ISREG (status.st_mode))
    {
        result.second = "it is not a plain file";
    }
    else if (status.st_uid != ::geteuid())
    {
        result.second = "it belongs to another user";
    }
    else if (status.st_size > maxRecordBytes)
    {
        result.second = "it is too large";
    }
    else
    {
        juce::MemoryBlock bytes ((size_t) status.st_size);
        const auto read = ::read (fd, bytes.getData(), bytes.getSize());
        if (read != (ssize_t) bytes.getSize())
            result.second = "it could not be read";
        else if (!juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()),
                                                         (int) read))
            result.second = "it is not text";
        else
            result.first = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) read);
    }
    ::close (fd);
    return result;
}
} // namespace

HeldKeysRecord::HeldKeysRecord (juce::File recordFile)
    : baseFile (std::move (recordFile))
{
    keyboard::setHeldKeysListener ([this] { update(); });
}

HeldKeysRecord::~HeldKeysRecord()
{
    keyboard::setHeldKeysListener (nullptr);
    update();
}

juce::File HeldKeysRecord::recordFor (const juce::File& recordFile, const juce::String& displayName)
{
    if (displayName.isEmpty())
        return {};
    const auto tag = serverOf (displayName).replaceCharacters (":/\\", "___");
    return recordFile.getSiblingFile (recordFile.getFileNameWithoutExtension() + "-" + tag +
                                      recordFile.getFileExtension());
}

juce::File HeldKeysRecord::getFile()
{
    if (!std::exchange (fileChosen, true))
    {
        const auto display = keyboard::getDisplayName();
        file = recordFor (baseFile, display);
        writer = describeWriter (serverOf (display));
    }
    return file;
}

void HeldKeysRecord::releaseKeysLeftDown()
{
    const auto recordFile = getFile();
    struct stat status
    {
    };
    if (recordFile != juce::File() && ::lstat (recordFile.getFullPathName().toRawUTF8(), &status) == 0)
    {
        const auto display = serverOf (keyboard::getDisplayName());
        const auto [text, refusal] = readOwnRecord (recordFile);
        const auto record = text ? parse (*text) : Record{};
        if (!text)
        {
            logMessage ("The record of held keys {} was ignored: {}", recordFile.getFullPathName(), refusal);
        }
        else if (record.display.isEmpty())
        {
            logMessage ("The record of held keys {} was ignored: it names no display",
                        recordFile.getFullPathName());
        }
        else if (serverOf (record.display) != display)
        {
            logMessage ("The record of held keys {} was ignored: it names another display ({})",
                        recordFile.getFullPathName(), record.display);
        }
        else if (isRunning (record.pid, record.startTime))
        {
            logMessage ("The record of held keys {} was ignored: the run that wrote it is still going ({})",
                        recordFile.getFullPathName(), record.pid);
        }
        else
        {
            const auto released = keyboard::releaseKeysLeftDown (record.keys);
            if (!released.isEmpty())
                logMessage ("Keys left held down by a run that ended without letting go were released: {}",
                            released.joinIntoString (", "));
            if (!recordFile.deleteFile())
                logMessage ("The record of held keys {} could not be removed", recordFile.getFullPathName());
        }
    }
}

void HeldKeysRecord::update()
{
    const auto held = keyboard::getHeldKeys();
    if (held.empty() && written.isEmpty())
        return;
    const auto recordFile = getFile();
    if (recordFile == juce::File())
        return;

    juce::String text;
    // One line per key: its number, then its name for whoever reads the file.
    for (const auto& key : held)
        text << juce::String (key.key) << ' ' << key.name << '\n';
    if (text.isNotEmpty())
        text = writer + text;
    if (text == written)
        return;

    const auto done = text.isEmpty()
                          ? recordFile.deleteFile()
                          : recordFile.getParentDirectory().createDirectory() &&
                                replaceFileContent (recordFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (done)
    {
        written = text;
        failureLogged = false;
    }
    else if (!std::exchange (failureLogged, true))
    {
        // Keys still go down and up; only a killed run's would stay down.
        logMessage ("The record of held keys {} could not be {}", recordFile.getFullPathName(),
                    text.isEmpty() ? "removed" : "written");
    }
}
