#pragma once

#include "CharBits.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cardfind {

// One term of a find text, folded (see TextFold), with what it takes to
// match a field:
// - any field: it contains the term;
// - a pinyin field, when the term is Latin letters: the term spells the
//   readings of consecutive characters, each in full or by its first letter,
//   the last one possibly cut short ("wjg", "wangjg", "jianguo", "wangji" all
//   find 王建国);
// - a phone field, when the term is a phone number of three or more digits
//   (with "-", spaces or a leading +86): the field's digits contain the
//   term's, separators ignored.
class FindTerm
{
public:
    // Splits text (UTF-8) at spaces; the groups of a phone number typed with
    // spaces ("010 6275 1234") stay together as one term.
    static std::vector<FindTerm> parse(std::string_view text);

    // The folded term as UTF-8; phone groups joined by one space.
    const std::string &text() const { return m_text; }
    bool isPinyin() const { return m_pinyin; }
    bool isPhone() const { return !m_digits.empty(); }

    // Whether a field of any kind contains the term, folded.
    bool matchesText(std::string_view value) const;
    // Whether value contains the term's exact bytes, with ASCII letters in
    // either case; the same as matchesText() for a value that holds no
    // character of the kinds in foldKinds().
    bool containsBytes(std::string_view value) const;
    bool matchesPinyin(std::string_view value) const;
    bool matchesPhone(std::string_view value) const;

    // The kinds of characters (TextFold::Kind) that can fold to one of the
    // term's characters.
    std::uint8_t foldKinds() const { return m_foldKinds; }
    // The bits of a text that contains the term.
    const CharBits &bits() const { return m_bits; }
    // The bits of the characters other than digits, and the phone digit bits
    // (CharBits::phoneDigit, phonePair) of a phone field that contains the
    // term as text.
    const CharBits &otherThanDigits() const { return m_otherThanDigits; }
    std::uint64_t phoneText() const { return m_phoneText; }
    // The phone digit bits of a phone field that matches by digits.
    std::uint64_t phoneDigits() const { return m_phoneDigits; }

private:
    FindTerm(std::string text, std::string digits);
    bool equalsAt(const char *at) const;

    std::string m_text;
    std::u32string m_chars;
    std::string m_digits;
    std::uint8_t m_foldKinds = 0;
    CharBits m_bits;
    CharBits m_otherThanDigits;
    std::uint64_t m_phoneText = 0;
    std::uint64_t m_phoneDigits = 0;
    // Where containsBytes() looks first: a rare byte of the term.
    std::size_t m_anchor = 0;
    bool m_anchorIsLetter = false;

    // Pinyin: for each syllable, the positions in the term where it is
    // spelled in full, and where the rest of the term begins it; for each
    // letter, where it stands. Bit i stands for position i.
    bool m_pinyin = false;
    std::vector<std::uint64_t> m_full;
    std::vector<std::uint64_t> m_partial;
    std::vector<std::uint8_t> m_length;
    std::vector<std::uint8_t> m_initial;
    std::uint64_t m_letterAt[26] = {};
};

} // namespace cardfind
