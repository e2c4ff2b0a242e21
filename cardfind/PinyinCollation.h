#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct UCollator;

namespace cardfind {

// ICU's pinyin order of Chinese text (the collator "zh@collation=pinyin"),
// compared at its first level: Chinese characters by their pinyin, Latin
// letters without regard to case or accents. To sort many values fast, each
// character's weights at that level are taken from ICU once (its collation
// elements, with the collator's reordering of scripts applied) and a text's
// weights are the weights of its characters in turn; the few sequences that
// ICU weighs as one unit (重庆, a letter with a combining tone mark) are
// units here too. Comparing two texts' weights one by one gives ICU's own
// answer (the tests check this on many random texts). Safe to use from any
// thread once made.
class PinyinCollation
{
public:
    PinyinCollation();
    ~PinyinCollation();
    PinyinCollation(const PinyinCollation &) = delete;
    PinyinCollation &operator=(const PinyinCollation &) = delete;

    // The weights of the unit that starts at text[at], and its length in
    // bytes. A character ICU ignores at this level has no weights.
    struct Unit
    {
        const std::uint32_t *begin;
        const std::uint32_t *end;
        std::size_t bytes;
    };
    Unit unitAt(std::string_view text, std::size_t at) const;

    // The weight of a BMP character of one weight; 0 for the others.
    std::uint32_t singleWeight(char32_t c) const
    {
        return c < 0x10000 && (m_flags[c] & Single) ? m_single[c] : 0;
    }
    // Whether c may begin a unit of several characters.
    bool mayStartUnit(char32_t c) const { return c >= 0x10000 || (m_flags[c] & Starts); }

    // Appends every weight of text.
    void appendWeights(std::string_view text, std::vector<std::uint32_t> &out) const;

    // ICU's own comparison of two texts at the same level: <0, 0 or >0.
    int compare(std::string_view a, std::string_view b) const;

private:
    enum Flag : std::uint8_t
    {
        Single = 1,     // one weight, in m_single
        Many = 2,       // several, in m_many from m_single
        Starts = 4,     // may begin a unit of several characters
        Ignored = 8,    // no weight
        Continues = 16, // may stand second in a unit of several characters
    };
    struct Contraction
    {
        std::string rest; // the characters after the first, UTF-8
        std::vector<std::uint32_t> weights;
    };

    // The unit of several characters that begins with c at text[at], if any.
    bool contractionAt(std::string_view text, std::size_t at, std::size_t next, char32_t c,
                       Unit &unit) const;
    std::vector<std::uint32_t> primaries(const std::u16string &text) const;
    void learnLead(std::uint32_t primary, const std::u16string &text) const;
    // Applies the reordering; false, and weights unchanged, when a weight's
    // first byte has not been learnt.
    bool reorder(std::uint32_t *first, std::uint32_t *end) const;
    bool reorder(std::vector<std::uint32_t> &weights) const;
    const std::vector<std::uint32_t> &highWeights(char32_t c) const;

    UCollator *m_collator = nullptr;
    // The collator's reordering of weights' first bytes; learnt from the
    // BMP, and from characters beyond it as they come (under m_highLock).
    mutable std::uint8_t m_leads[256] = {};
    mutable bool m_leadKnown[256] = {};
    std::vector<std::uint32_t> m_single; // per BMP character: its weight, or its place in m_many
    std::vector<std::uint8_t> m_flags;   // per BMP character
    // The weights of BMP characters of several: for each, their count and
    // then the weights.
    std::vector<std::uint32_t> m_many;
    std::unordered_map<char32_t, std::vector<Contraction>> m_contractions;
    // Characters beyond the BMP, weighed when first met.
    mutable std::mutex m_highLock;
    mutable std::unordered_map<char32_t, std::vector<std::uint32_t>> m_high;
};

} // namespace cardfind
