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

bool isThisMachine (const juce::String& host)
{
    return host.isEmpty() || host == "unix" || host.equalsIgnoreCase ("localhost") || host == "127.0.0.1" ||
           host == "::1" || host.equalsIgnoreCase (juce::SystemStats::getComputerName());
}

// The server a display name reaches, spelt one way: ":1", ":1.0", "unix:1", "unix/:1", "localhost:1",
// this machine's own name with ":1" and the socket "/tmp/.X11-unix/X1" all reach the same one.
juce::String serverOf (const juce::String& displayName)
{
    const auto socketName = displayName.fromLastOccurrenceOf ("/", false, false);
    if (displayName.startsWithChar ('/') && socketName.startsWithChar ('X') &&
        socketName.substring (1).containsOnly ("0123456789") && socketName.length() > 1)
        return ":" + socketName.substring (1);

    const auto colon = displayName.lastIndexOfChar (':');
    if (colon < 0)
        return displayName;
    // An optional protocol before the host ("tcp/host"), an optional screen after the number.
    const auto host = displayName.substring (0, colon).fromLastOccurrenceOf ("/", false, false);
    const auto number = displayName.substring (colon + 1).upToFirstOccurrenceOf (".", false, false);
    return (isThisMachine (host) ? juce::String() : host) + ":" + number;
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

// Whether the process runs this program; nothing when the system does not say.
std::optional<bool> runsThisProgram (int pid)
{
    struct stat own
    {
    };
    if (::stat ("/proc/self/exe", &own) != 0)
        return std::nullopt;
    struct stat other
    {
    };
    const auto path = "/proc/" + juce::String (pid) + "/exe";
    return ::stat (path.toRawUTF8(), &other) == 0 && other.st_dev == own.st_dev && other.st_ino == own.st_ino;
}

bool isRunning (int pid, std::optional<juce::int64> startTime)
{
    if (pid <= 0 || pid == (int) getpid() || (::kill (pid, 0) != 0 && errno != EPERM))
        return false;
    const auto now = startTimeOf (pid);
    if (startTime && now)
        return *startTime == *now;
    // Without the start time any process that was given the number since could pass for the run; only
    // one of this program can have held the keys, and where the system cannot tell, the keys stay.
    return runsThisProgram (pid).value_or (true);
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

HeldKeysRecord::HeldKeysRecord (juce::File recordFile, Alert alertToUse)
    : baseFile (std::move (recordFile))
    , alert (std::move (alertToUse))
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
    // An earlier version kept one record for every display at the path given.
    for (const auto& recordFile : {baseFile, getFile()})
    {
        struct stat status
        {
        };
        if (recordFile != juce::File() && ::lstat (recordFile.getFullPathName().toRawUTF8(), &status) == 0)
            releaseKeysOf (recordFile);
    }
}

void HeldKeysRecord::releaseKeysOf (const juce::File& recordFile)
{
    const auto path = recordFile.getFullPathName();
    const auto [text, refusal] = readOwnRecord (recordFile);
    const auto record = text ? parse (*text) : Record{};
    if (!text)
    {
        logMessage ("The record of held keys {} was ignored: {}", path, refusal);
        return;
    }
    if (record.display.isEmpty())
    {
        // Its keys may have gone down on any display: releasing them here could take another program's.
        logMessage ("The record of held keys {} names no display, as an earlier version wrote it: it was "
                    "removed, and the {} keys it names were left as they are",
                    path, record.keys.size());
        removeRecord (recordFile);
        return;
    }
    if (serverOf (record.display) != serverOf (keyboard::getDisplayName()))
    {
        logMessage ("The record of held keys {} was ignored: it names another display ({})", path,
                    record.display);
        return;
    }
    if (isRunning (record.pid, record.startTime))
    {
        logMessage ("The record of held keys {} was ignored: the run that wrote it is still going ({})", path,
                    record.pid);
        return;
    }

    const auto released = keyboard::releaseKeysLeftDown (record.keys);
    if (!released.isEmpty())
        logMessage ("Keys left held down by a run that ended without letting go were released: {}",
                    released.joinIntoString (", "));
    removeRecord (recordFile);
}

void HeldKeysRecord::removeRecord (const juce::File& recordFile)
{
    if (!recordFile.deleteFile())
        logMessage ("The record of held keys {} could not be removed", recordFile.getFullPathName());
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

    if (text.isEmpty())
    {
        if (recordFile.deleteFile())
        {
            written = {};
            failureLogged = false;
        }
        else if (!std::exchange (failureLogged, true))
            logMessage ("The record of held keys {} could not be removed", recordFile.getFullPathName());
        return;
    }

    auto result = juce::Result::ok();
    if (const auto folder = recordFile.getParentDirectory(); folder.existsAsFile())
        result = juce::Result::fail (folder.getFullPathName() + " is a file, not a folder");
    else if (result = folder.createDirectory(); result.wasOk())
        result = replaceFile (recordFile, text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (result.wasOk())
    {
        written = text;
        failureLogged = false;
        return;
    }

    // Keys still go down and up; only a killed run's would stay down.
    if (!std::exchange (failureLogged, true))
        logMessage ("The record of held keys {} could not be written: {}", recordFile.getFullPathName(),
                    result.getErrorMessage());
    // The log may lie in the same folder and be lost as well: the window is where the user learns it.
    if (alert != nullptr && !std::exchange (alerted, true))
        juce::MessageManager::callAsync (
            [tell = alert, message = "Keys that gestures hold down cannot be made safe against a crash: the "
                                     "record of held keys could not be written to " +
                                     recordFile.getFullPathName() + " (" + result.getErrorMessage() +
                                     "). Should the program end without letting go of them, they stay down "
                                     "until pressed and released again."]
            { tell ("Held Keys Not Recorded", message); });
}
