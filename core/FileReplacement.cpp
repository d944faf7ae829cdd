#include "core/FileReplacement.h"

#include "core/Utf8Check.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Paths stay bytes here: a link's target or a neighbour's name need not be well-formed text.
using Path = std::string;

constexpr int maximumLinkHops = 40;
constexpr auto temporaryMark = "_temp";

juce::String describeError (int error)
{
    switch (error)
    {
        case ENOSPC:
            return "no space left on the disk";
        case EDQUOT:
            return "the disk quota is used up";
        case EFBIG:
            return "the file would be larger than the system allows";
        case EROFS:
            return "the disk is read-only";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOENT:
            return "the folder does not exist";
        default:
            return juce::String (std::strerror (error)).toLowerCase();
    }
}

Path folderOf (const Path& path)
{
    const auto slash = path.rfind ('/');
    return slash == Path::npos ? Path (".") : slash == 0 ? Path ("/") : path.substr (0, slash);
}

Path nameOf (const Path& path)
{
    const auto slash = path.rfind ('/');
    return slash == Path::npos ? path : path.substr (slash + 1);
}

// The name before and after the point where a temporary file's mark goes, as in "Kestrova_temp1f.settings".
std::pair<Path, Path> splitExtension (const Path& name)
{
    const auto dot = name.rfind ('.');
    if (dot == Path::npos || dot == 0)
        return {name, {}};
    return {name.substr (0, dot), name.substr (dot)};
}

bool isLink (const Path& path)
{
    struct stat status
    {
    };
    return ::lstat (path.c_str(), &status) == 0 && S_ISLNK (status.st_mode);
}

// An absolute path as the user reads it, its "." and ".." steps taken out (a link's relative target).
juce::String textOf (const Path& path)
{
    const auto text = stringFromOutside (path.data(), path.size());
    return text.startsWithChar ('/') ? juce::File ("/").getChildFile (text.substring (1)).getFullPathName()
                                     : text;
}

// Where a path leads: the file a chain of links ends at, so that a link a user keeps (a dotfile
// manager's) stays a link, and what the first link names, for telling the user.
struct LinkChain
{
    Path file;
    // Empty when the path is no link.
    Path firstTarget;
    // The links never reach a file: they go round in a circle (or further than the system follows).
    bool endless = false;

    // The reason a write failed with `error`, naming the link's target where it lies elsewhere.
    juce::String describeFailure (const Path& link, int error) const
    {
        if (firstTarget.empty())
            return describeError (error);

        const auto linkTo = "it is a symbolic link to " + textOf (firstTarget);
        if (error == ENOENT)
            return linkTo + ", whose folder " + textOf (folderOf (file)) + " does not exist";
        if (error == ELOOP)
            return firstTarget == link ? juce::String ("it is a symbolic link to itself")
                                       : linkTo + ", and the links go round in a circle";
        return describeError (error) + " (" + linkTo + ")";
    }
};

LinkChain followLinks (const Path& path)
{
    LinkChain chain{path, {}, false};
    for (int hop = 0; isLink (chain.file); ++hop)
    {
        std::array<char, PATH_MAX> target{};
        const auto length = ::readlink (chain.file.c_str(), target.data(), target.size() - 1);
        if (hop == maximumLinkHops || length <= 0)
        {
            chain.endless = hop == maximumLinkHops;
            break;
        }

        const Path next (target.data(), static_cast<std::size_t> (length));
        chain.file = next.front() == '/' ? next : folderOf (chain.file) + "/" + next;
        if (hop == 0)
            chain.firstTarget = chain.file;
    }
    return chain;
}

Path temporaryPathBeside (const Path& target)
{
    const auto [stem, extension] = splitExtension (nameOf (target));
    const auto mark = juce::String::toHexString (juce::Random().nextInt()).toStdString();
    return folderOf (target) + "/" + stem + temporaryMark + mark + extension;
}

// One replacement of a file: the link chain it goes through, the calls it makes and the reason it
// gives when one fails.
class Replacement
{
public:
    Replacement (const Path& pathToUse, const FileReplacementCalls& callsToUse)
        : path (pathToUse)
        , chain (followLinks (pathToUse))
        , calls (callsToUse)
    {
    }

    juce::Result run (const void* data, std::size_t size)
    {
        if (chain.endless)
            return fail (ELOOP);

        struct stat existing
        {
        };
        const auto exists = ::stat (chain.file.c_str(), &existing) == 0;
        if (exists && !S_ISREG (existing.st_mode))
            return juce::Result::fail ("it is not a regular file");

        int fd = -1;
        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
        {
            temporary = temporaryPathBeside (chain.file);
            fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return fail (errno);
        }
        if (fd < 0)
            return fail (EEXIST);

        auto result = writeAndSync (fd, data, size, exists ? &existing : nullptr);
        if (result.wasOk() && calls.rename (temporary.c_str(), chain.file.c_str()) != 0)
            result = fail (errno);
        if (result.failed())
        {
            ::unlink (temporary.c_str());
            return result;
        }

        syncFolder();
        return juce::Result::ok();
    }

private:
    juce::Result fail (int error) const { return juce::Result::fail (chain.describeFailure (path, error)); }

    juce::Result writeAll (int fd, const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto written = calls.write (fd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return fail (errno);
            // A disk that takes nothing more without saying why is full.
            if (written == 0)
                return fail (ENOSPC);

            bytes += written;
            size -= static_cast<std::size_t> (written);
        }
        return juce::Result::ok();
    }

    // The bytes reach the disk before the rename makes them the file: renamed first, a crash could leave
    // the file empty.
    juce::Result writeAndSync (int fd, const void* data, std::size_t size, const struct stat* existing)
    {
        auto result = writeAll (fd, data, size);
        // The old file's permissions carry over, so a private file stays private.
        if (result.wasOk() && existing != nullptr && ::fchmod (fd, existing->st_mode & 07777) != 0)
            result = fail (errno);
        if (result.wasOk() && calls.fsync (fd) != 0)
            result = fail (errno);
        if (::close (fd) != 0 && result.wasOk())
            result = fail (errno);
        return result;
    }

    // The rename itself reaches the disk only with its folder.
    void syncFolder()
    {
        const auto fd = ::open (folderOf (chain.file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        calls.fsync (fd);
        ::close (fd);
    }

    const Path path;
    const LinkChain chain;
    const FileReplacementCalls& calls;
    Path temporary;
};
} // namespace

FileReplacementCalls FileReplacementCalls::system()
{
    return {::write, ::fsync, ::rename};
}

juce::Result replaceFile (const juce::File& file, const void* data, std::size_t size,
                          const FileReplacementCalls& calls)
{
    return Replacement (file.getFullPathName().toStdString(), calls).run (data, size);
}

bool replaceFileContent (const juce::File& file, const void* data, std::size_t size)
{
    return replaceFile (file, data, size).wasOk();
}

namespace
{
void removeTemporaryFilesBeside (const Path& target)
{
    const auto folder = folderOf (target);
    const auto [stem, extension] = splitExtension (nameOf (target));
    const auto prefix = stem + temporaryMark;

    auto* directory = ::opendir (folder.c_str());
    if (directory == nullptr)
        return;

    while (const auto* entry = ::readdir (directory))
    {
        const Path name (entry->d_name);
        if (name.size() <= prefix.size() + extension.size() || name.compare (0, prefix.size(), prefix) != 0 ||
            name.compare (name.size() - extension.size(), extension.size(), extension) != 0)
            continue;

        const auto mark = name.substr (prefix.size(), name.size() - prefix.size() - extension.size());
        if (mark.find_first_not_of ("0123456789abcdef") != Path::npos)
            continue;

        const auto path = folder + "/" + name;
        struct stat status
        {
        };
        if (::lstat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode))
            ::unlink (path.c_str());
    }
    ::closedir (directory);
}
} // namespace

void removeLeftoverTemporaryFiles (const juce::File& file)
{
    // Beside the link too: the framework's own writer, used before, wrote there.
    const auto path = file.getFullPathName().toStdString();
    const auto target = followLinks (path).file;
    removeTemporaryFilesBeside (path);
    if (target != path)
        removeTemporaryFilesBeside (target);
}
