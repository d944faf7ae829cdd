#include "core/MendedXmlText.h"

#include "core/Utf8Check.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace
{
// The markup is ASCII, and no byte of a multi-byte sequence is: the document's parts are found on the raw
// bytes before any of them is decoded.
class XmlParts
{
public:
    explicit XmlParts (std::string_view documentText)
        : document (documentText)
    {
    }

    std::optional<MendedXmlText> mend()
    {
        if (document.find ('\0') != std::string_view::npos)
            return std::nullopt;

        while (next < document.size())
        {
            if (startsWith ("<!--"))
            {
                if (!copyMarkup (4) || !copyMended (end ("-->"), nullptr) || !copyMarkup (3))
                    return std::nullopt;
            }
            else if (document[next] == '<')
            {
                if (!copyTag())
                    return std::nullopt;
            }
            else if (!copyMarkup (std::min (document.find ('<', next), document.size()) - next))
            {
                return std::nullopt;
            }
        }
        return MendedXmlText{juce::String::fromUTF8 (text.data(), (int) text.size()), std::move (mended)};
    }

private:
    bool startsWith (std::string_view prefix) const { return document.substr (next).rfind (prefix, 0) == 0; }

    // Where the part that the text ends stops; the document's end when it never comes.
    std::size_t end (std::string_view ending) const
    {
        return std::min (document.find (ending, next), document.size());
    }

    // Markup and text between elements are taken only when they are well-formed.
    bool copyMarkup (std::size_t length)
    {
        length = std::min (length, document.size() - next);
        if (!isWellFormedUtf8 (document.data() + next, length))
            return false;
        text.append (document.substr (next, length));
        next += length;
        return true;
    }

    // A value or a comment, mended; a value that needed it is listed.
    bool copyMended (std::size_t until, const std::string_view* attribute)
    {
        const auto part = document.substr (next, until - next);
        if (isWellFormedUtf8 (part.data(), part.size()))
        {
            text.append (part);
        }
        else
        {
            text += withBadSequencesReplaced (part.data(), part.size());
            if (attribute != nullptr)
                mended.push_back (
                    {elements - 1, juce::String::fromUTF8 (attribute->data(), (int) attribute->size())});
        }
        next = until;
        return true;
    }

    // A tag, a declaration or a processing instruction: its quoted values mended, the rest as it stands.
    bool copyTag()
    {
        const auto isStartTag = next + 1 < document.size() && document[next + 1] != '/' &&
                                document[next + 1] != '!' && document[next + 1] != '?';
        if (isStartTag)
            ++elements;

        std::string_view name;
        auto markupStart = next;
        for (; next < document.size() && document[next] != '>'; ++next)
        {
            const auto c = document[next];
            if (c == '"' || c == '\'')
            {
                const auto markup = document.substr (markupStart, next + 1 - markupStart);
                if (!isWellFormedUtf8 (markup.data(), markup.size()))
                    return false;
                text.append (markup);
                ++next;
                const auto close = std::min (document.find (c, next), document.size());
                copyMended (close, isStartTag ? &name : nullptr);
                markupStart = next;
                if (next == document.size())
                    return true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '<' || c == '/')
                continue;
            // The last name before a value is the attribute's.
            const auto nameStart = next;
            while (next + 1 < document.size() &&
                   std::string_view (" \t\r\n=<>/\"'").find (document[next + 1]) == std::string_view::npos)
                ++next;
            name = document.substr (nameStart, next + 1 - nameStart);
        }
        next = std::min (next + 1, document.size());
        const auto markup = document.substr (markupStart, next - markupStart);
        if (!isWellFormedUtf8 (markup.data(), markup.size()))
            return false;
        text.append (markup);
        return true;
    }

    const std::string_view document;
    std::size_t next = 0;
    std::string text;
    std::vector<MendedAttribute> mended;
    int elements = 0;
};
} // namespace

std::optional<MendedXmlText> mendXmlAttributeValues (gsl::span<const std::uint8_t> bytes)
{
    std::string_view document (reinterpret_cast<const char*> (bytes.data()), bytes.size());
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (document.rfind (byteOrderMark, 0) == 0)
        document.remove_prefix (byteOrderMark.size());
    return XmlParts (document).mend();
}

std::vector<MendedText> locateMendedAttributes (const juce::ValueTree& tree,
                                                const std::vector<MendedAttribute>& mended)
{
    std::vector<MendedText> located;
    if (mended.empty())
        return located;

    // The nodes in the order of their start tags, walked without recursion: the depth is the file's.
    std::vector<std::pair<juce::ValueTree, std::vector<int>>> pending{{tree, {}}};
    auto next = mended.begin();
    for (int element = 0; !pending.empty() && next != mended.end(); ++element)
    {
        auto [node, path] = std::move (pending.back());
        pending.pop_back();
        // Only what the tree really holds: text the scanner took for an element or an attribute can be
        // something else to the reader (a malformed declaration, say), and its place then names nothing.
        for (; next != mended.end() && next->element == element; ++next)
            if (const juce::Identifier name (next->name); node.hasProperty (name))
                located.push_back ({path, name});
        for (int index = node.getNumChildren(); --index >= 0;)
        {
            auto childPath = path;
            childPath.push_back (index);
            pending.emplace_back (node.getChild (index), std::move (childPath));
        }
    }
    return located;
}
