#pragma once

#include <cstdint>

namespace cardfind {

// Which characters a text holds, in 128 bits: one bit for each ASCII letter
// and digit, 3 bits shared by the other ASCII characters, 64 shared by all
// characters beyond ASCII (two bits each). A text can contain a term only
// when it has every bit of the term.
struct CharBits
{
    std::uint64_t ascii = 0;
    std::uint64_t other = 0;

    // A folded character (see TextFold).
    void add(char32_t c)
    {
        if (c >= 'a' && c <= 'z')
            ascii |= 1ull << (c - 'a');
        else if (c >= '0' && c <= '9')
            ascii |= 1ull << (26 + (c - '0'));
        else if (c < 0x80)
            ascii |= 1ull << (36 + c % 3);
        else
            other |= otherBits(c);
    }
    // Two bits for a character beyond ASCII, well apart also for
    // neighbouring code points.
    static std::uint64_t otherBits(char32_t c)
    {
        std::uint64_t h = c * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return 1ull << (h & 63) | 1ull << ((h >> 6) & 63);
    }
    bool within(const CharBits &text) const
    {
        return (text.ascii & ascii) == ascii && (text.other & other) == other;
    }
    // True for the bits of one letter or digit alone: a text contains that
    // character exactly when it has the bit.
    bool isOneAlnum() const
    {
        return other == 0 && ascii && !(ascii & (ascii - 1)) && ascii < (1ull << 36);
    }
    // Bits 39 to 63 of ascii are free for the text's own use.
    static constexpr int freeLow = 39;
    static constexpr int freeShift = 61;

    // The digits of a phone number, in 64 bits: one for each digit, 54
    // shared by the pairs of consecutive digits (separators left out).
    static std::uint64_t phoneDigit(char digit) { return 1ull << (digit - '0'); }
    static std::uint64_t phonePair(char first, char second)
    {
        return 1ull << (10 + ((first - '0') * 10 + (second - '0')) % 54);
    }
};

} // namespace cardfind
