#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace cardfind {

// How the find compares characters: each character folds to one form, and
// two characters are the same when they fold alike. Letters fold to lower
// case (ICU's case folding), full-width and half-width forms to their usual
// form (ICU's width decompositions: ＡＢＣ１２３ is abc123), and traditional
// characters to simplified ones (OpenCC's t2s conversion, one character at a
// time). Built at first use; safe to use from any thread.
class TextFold
{
public:
    // Kinds of characters that fold to another one, apart from ASCII A-Z. A
    // text that holds none of the kinds that can fold to a character holds
    // that character only as itself (or as its ASCII capital).
    enum Kind : std::uint8_t
    {
        ToAsciiAlnum = 1, // full-width letters and digits, the Kelvin sign
        ToAsciiOther = 2, // full-width punctuation and space
        ToOther = 4,      // traditional characters, capitals outside ASCII
    };

    static const TextFold &instance();

    char32_t fold(char32_t c) const { return c < 0x10000 ? m_bmp[c] : foldHigh(c); }
    // The kind of c when it folds to another character, else 0.
    std::uint8_t kind(char32_t c) const { return c < 0x10000 ? m_bmpKind[c] : kindHigh(c); }
    // The kinds of the characters that fold to the folded character c.
    std::uint8_t sourceKinds(char32_t c) const;

private:
    TextFold();
    char32_t foldHigh(char32_t c) const;
    std::uint8_t kindHigh(char32_t c) const;

    std::vector<char32_t> m_bmp;
    std::vector<std::uint8_t> m_bmpKind;
    std::unordered_map<char32_t, char32_t> m_high; // supplementary characters that fold
    std::unordered_map<char32_t, std::uint8_t> m_sourceKinds;
};

} // namespace cardfind
