#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// "F0 00 2F" as bytes, so that fixed byte sequences read as they are written down.
inline std::vector<std::uint8_t> hexBytes (const std::string& text)
{
    std::istringstream in (text);
    std::vector<std::uint8_t> bytes;

    for (std::string word; in >> word;)
        if (word != "|")
            bytes.push_back (static_cast<std::uint8_t> (std::stoul (word, nullptr, 16)));

    return bytes;
}
