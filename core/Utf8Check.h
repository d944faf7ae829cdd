#pragma once

#include <cstddef>

// Whether `length` bytes are well-formed UTF-8 with no zero byte: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short. The framework's own check lets overlong forms
// through, and its strings then size a copy by the decoded text but copy the raw bytes, writing past
// the end; bytes from outside pass this check before they become a string.
bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept;
