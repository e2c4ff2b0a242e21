/*
 * Builds the tables behind Pinyin::readings from the generated Unihan arrays, adding each
 * surname's readings to its characters. Each list of readings is sorted and deduplicated, and
 * equal lists share one set. A BMP character then needs only a set index, and characters above
 * U+FFFF go through a hash map. instance() builds one object on first use, which is only read
 * afterwards.
 */
#include "Pinyin.h"

#include "Surnames.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace cardfind {

namespace {
#include "PinyinData.inc"
} // namespace

const Pinyin &Pinyin::instance()
{
    static const Pinyin pinyin;
    return pinyin;
}

// Every BMP character starts in set 0, which m_start {0, 0} makes empty, so a character without
// readings gives an empty range.
Pinyin::Pinyin() : m_bmpSet(0x10000, 0), m_start{0, 0}
{
    m_syllables.assign(std::begin(unihan::syllables), std::end(unihan::syllables));

    std::map<char32_t, std::vector<std::uint16_t>> extra;
    for (const Surname &surname : surnames()) {
        // A surname's readings are words separated by spaces, one for each character of its name,
        // in order.
        std::istringstream words{std::string(surname.readings)};
        for (const char32_t c : surname.name) {
            std::string word;
            words >> word;
            const int index = syllableIndex(word);
            if (index < 0)
                throw std::logic_error("a surname's reading is no syllable: " + word);
            extra[c].push_back(std::uint16_t(index));
        }
    }

    // Characters with the same readings share one set.
    std::map<std::vector<std::uint16_t>, std::uint32_t> sets;
    // A new set's index is m_start.size() - 1: the first list gets 1, and m_start grows from {0,
    // 0} to {0, 0, n}. A list seen before returns its earlier index and adds nothing.
    const auto setOf = [&](std::vector<std::uint16_t> list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        const auto [found, added] = sets.emplace(list, std::uint32_t(m_start.size() - 1));
        if (added) {
            m_list.insert(m_list.end(), list.begin(), list.end());
            m_start.push_back(std::uint32_t(m_list.size()));
        }
        return found->second;
    };
    const std::size_t count = std::size(unihan::characters);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = unihan::characters[i];
        std::vector<std::uint16_t> list(unihan::syllableList + unihan::readingStart[i],
                                        unihan::syllableList + unihan::readingStart[i + 1]);
        const auto more = extra.find(c);
        if (more != extra.end()) {
            list.insert(list.end(), more->second.begin(), more->second.end());
            // Erased once merged, so what remains afterwards are surname characters without Unihan
            // readings, which the next loop gives sets of their own.
            extra.erase(more);
        }
        const std::uint32_t set = setOf(std::move(list));
        if (c < 0x10000)
            m_bmpSet[c] = set;
        else
            m_highSet[c] = set;
    }
    for (auto &[c, list] : extra) {
        const std::uint32_t set = setOf(std::move(list));
        if (c < 0x10000)
            m_bmpSet[c] = set;
        else
            m_highSet[c] = set;
    }
}

int Pinyin::syllableIndex(std::string_view syllable) const
{
    // A binary search, which needs m_syllables in byte order, the order MakeReadings writes them
    // in.
    const auto found = std::lower_bound(m_syllables.begin(), m_syllables.end(), syllable);
    return found != m_syllables.end() && *found == syllable ? int(found - m_syllables.begin()) : -1;
}

std::uint32_t Pinyin::highSet(char32_t c) const
{
    const auto found = m_highSet.find(c);
    // Characters not in the map get set 0, which is empty.
    return found == m_highSet.end() ? 0 : found->second;
}

} // namespace cardfind
