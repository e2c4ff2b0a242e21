#pragma once

#include <string_view>
#include <vector>

namespace cardfind {

// Surnames read otherwise than their characters usually are, which both
// Unicode's readings and ICU's pinyin order get wrong for a name: 单 is read
// shan as a surname, 朴 piao, 单于 chanyu.
struct Surname
{
    std::u32string_view name;  // one or two characters
    std::string_view readings; // one syllable per character, separated by spaces
    // Common characters with the surname's readings and tones: in the pinyin
    // order of names, the surname sorts as these would.
    std::u32string_view sortsAs;
};

const std::vector<Surname> &surnames();

} // namespace cardfind
