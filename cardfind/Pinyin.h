#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cardfind {

// The Mandarin readings of Chinese characters, without tones: Unicode's
// Unihan readings (turned into a table when the program is built) and the
// readings of the surnames in surnames(). Built at first use; safe to use
// from any thread.
class Pinyin
{
public:
    // A character's readings, as indexes of syllable().
    struct Readings
    {
        const std::uint16_t *begin = nullptr;
        const std::uint16_t *end = nullptr;
        bool empty() const { return begin == end; }
    };

    static const Pinyin &instance();

    int syllableCount() const { return int(m_syllables.size()); }
    std::string_view syllable(int index) const { return m_syllables[std::size_t(index)]; }
    // The index of a syllable, or -1.
    int syllableIndex(std::string_view syllable) const;

    Readings readings(char32_t c) const
    {
        const std::uint32_t set = c < 0x10000 ? m_bmpSet[c] : highSet(c);
        return {m_list.data() + m_start[set], m_list.data() + m_start[set + 1]};
    }

private:
    Pinyin();
    std::uint32_t highSet(char32_t c) const;

    std::vector<std::string> m_syllables;
    // Each character's set of readings: an index into m_start, where set s
    // lists m_list[m_start[s] .. m_start[s + 1]). Set 0 is empty.
    std::vector<std::uint32_t> m_bmpSet;
    std::unordered_map<char32_t, std::uint32_t> m_highSet;
    std::vector<std::uint32_t> m_start;
    std::vector<std::uint16_t> m_list;
};

} // namespace cardfind
