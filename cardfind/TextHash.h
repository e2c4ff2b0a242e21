#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace cardfind {

// A fast hash of a text for the tables that intern field values: eight bytes
// at a step, well mixed in the end.
inline std::uint64_t hashText(std::string_view text)
{
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, text.data() + at, 8);
        hash = (hash ^ chunk) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    if (at < text.size()) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, text.data() + at, text.size() - at);
        hash = (hash ^ chunk) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return hash;
}

} // namespace cardfind
