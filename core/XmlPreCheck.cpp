#include "core/XmlPreCheck.h"

#include "core/TreeHelpers.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr juce::juce_wchar largestCodePoint = 0x10FFFF;
constexpr int maximumHexDigits = 8;
constexpr int maximumDecimalDigits = 12;
// The framework's reader builds an attribute value one reference at a time, in time that grows with the
// square of their number; values of ours hold a few (a name's characters beyond ASCII).
constexpr int maximumReferencesInAValue = 4096;

bool isSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters of a name that the framework's reader takes too; a name that goes on with any other
// (a letter beyond ASCII) is refused, so that both readers always end a name at the same place.
bool isNameCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

// Walks the text once, keeping the names of the open elements on a stack of its own.
class XmlScanner
{
public:
    explicit XmlScanner (const juce::String& text)
        : position (text.getCharPointer())
    {
    }

    bool check()
    {
        skipSpace();
        if (startsWith ("<?xml") && !skipPast ("?>"))
            return false;

        if (!skipSpaceAndComments() || *position != '<' || !readStartTag())
            return false;

        while (!open.empty())
            if (!readContent())
                return false;

        return skipSpaceAndComments() && position.isEmpty();
    }

private:
    bool startsWith (const char* ascii) const
    {
        auto p = position;
        for (; *ascii != 0; ++ascii, ++p)
            if (*p != (juce::juce_wchar) *ascii)
                return false;
        return true;
    }

    void skip (int characters) { position += characters; }

    // Moves past the first occurrence of the terminator; false when the text ends before it.
    bool skipPast (const char* terminator)
    {
        const auto found = position.indexOf (juce::CharPointer_ASCII (terminator));
        if (found < 0)
            return false;
        position += found + (int) std::strlen (terminator);
        return true;
    }

    void skipSpace()
    {
        while (isSpace (*position))
            ++position;
    }

    bool skipSpaceAndComments()
    {
        for (;;)
        {
            skipSpace();
            if (!startsWith ("<!--"))
                return true;
            skip (4);
            if (!skipPast ("-->"))
                return false;
        }
    }

    juce::String readName()
    {
        const auto start = position;
        while (isNameCharacter (*position))
            ++position;
        return juce::String (start, position);
    }

    // One piece of an element's content: text, a reference, a comment, character data, a child element
    // or the end tag.
    bool readContent()
    {
        const auto c = *position;
        if (c == 0)
            return false;
        if (c == '&')
            return readReference();
        if (c != '<')
        {
            ++position;
            return true;
        }

        if (startsWith ("</"))
            return readEndTag();
        if (startsWith ("<!--"))
        {
            skip (4);
            return skipPast ("-->");
        }
        if (startsWith ("<![CDATA["))
        {
            skip (9);
            return skipPast ("]]>");
        }
        return readStartTag();
    }

    // "<name", attributes, then ">" (its content follows) or "/>".
    bool readStartTag()
    {
        ++position;
        const auto name = readName();
        if (name.isEmpty())
            return false;

        for (;;)
        {
            const auto spaced = isSpace (*position);
            skipSpace();

            if (startsWith ("/>"))
            {
                skip (2);
                return true;
            }

            if (*position == '>')
            {
                ++position;
                open.push_back (name);
                return (int) open.size() <= maximumTreeDepth;
            }

            // Anything but white space after the name or a value (a letter beyond ASCII, a quote) is
            // where the two readers could part ways.
            if (!spaced || !readAttribute())
                return false;
        }
    }

    bool readAttribute()
    {
        if (readName().isEmpty())
            return false;

        skipSpace();
        if (*position != '=')
            return false;
        ++position;
        skipSpace();

        const auto quote = *position;
        if (quote != '"' && quote != '\'')
            return false;
        ++position;

        for (auto references = 0;;)
        {
            const auto c = *position;
            if (c == 0 || c == '<')
                return false;
            if (c == quote)
            {
                ++position;
                return true;
            }
            if (c == '&')
            {
                if (++references > maximumReferencesInAValue || !readReference())
                    return false;
            }
            else
            {
                ++position;
            }
        }
    }

    bool readEndTag()
    {
        skip (2);
        const auto name = readName();
        skipSpace();
        if (*position != '>' || name != open.back())
            return false;
        ++position;
        open.pop_back();
        return true;
    }

    // "&#digits;", "&#xhex;" for a character, or one of the five predefined entities.
    bool readReference()
    {
        ++position;
        if (*position != '#')
        {
            for (const auto* entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            {
                if (position.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (entity),
                                                    (int) std::strlen (entity)) == 0)
                {
                    skip ((int) std::strlen (entity));
                    return true;
                }
            }
            return false;
        }

        ++position;
        const auto hex = *position == 'x' || *position == 'X';
        if (hex)
            ++position;

        std::int64_t code = 0;
        int digits = 0;
        for (;; ++position)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*position)
                                   : (*position >= '0' && *position <= '9' ? (int) (*position - '0') : -1);
            if (value < 0)
                break;
            if (++digits > (hex ? maximumHexDigits : maximumDecimalDigits))
                return false;
            code = code * (hex ? 16 : 10) + value;
        }

        // A code point no string may hold would come out of the framework's reader as bytes that are not
        // UTF-8.
        const auto isCharacter = code > 0 && code <= largestCodePoint && !(code >= 0xD800 && code <= 0xDFFF);
        if (digits == 0 || !isCharacter || *position != ';')
            return false;
        ++position;
        return true;
    }

    juce::String::CharPointerType position;
    std::vector<juce::String> open;
};
} // namespace

bool isXmlFitToParse (const juce::String& text)
{
    return XmlScanner (text).check();
}
