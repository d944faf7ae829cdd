#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

// Whether `length` bytes are well-formed UTF-8 with no zero byte: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short. The framework's own check lets overlong forms
// through, and its strings then size a copy by the decoded text but copy the raw bytes, writing past
// the end; bytes from outside pass this check before they become a string.
bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept;

// The bytes with every sequence that carries no character replaced by U+FFFD: a byte that starts none
// (a Latin-1 letter, a stray continuation byte, a zero byte) one each, a whole ill-formed sequence (an
// overlong form, a surrogate, a code point above U+10FFFF) one in all. Well-formed UTF-8 comes back as it
// is.
std::string withBadSequencesReplaced (const char* text, std::size_t length);

// A text from a plug-in (a parameter, program or plug-in name) made fit for the model: a UTF-16 name
// cut inside a surrogate pair, or holding a lone surrogate, converts to a string that no reader of
// ours takes back, so every sequence that carries no character becomes U+FFFD.
juce::String withWellFormedCharacters (const juce::String& text);

// Bytes from outside up to the first zero byte as a string: well-formed UTF-8 as it stands, anything
// else one character per byte, so that a name is never lost and never passed through malformed.
juce::String stringFromOutside (const char* text, std::size_t length);

// A whole text from outside (a file's bytes), a leading byte-order mark left out; nothing when it is
// not well-formed UTF-8, for texts that a parser must read as they stand.
std::optional<juce::String> wellFormedTextFromOutside (const char* text, std::size_t length);
