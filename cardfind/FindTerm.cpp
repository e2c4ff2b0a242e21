/*
 * Splits a find text into folded terms and works out, once per term, everything the match methods
 * need. The term's folded characters serve matchesText, a rare anchor byte serves containsBytes, a
 * digit string serves matchesPhone, and position masks for each syllable serve matchesPinyin.
 * parse tokenizes the text and merges phone groups, then hands each token to the private
 * constructor, which fills every table. The match methods only read these tables and reuse
 * per-thread scratch buffers, so one term can be matched against many fields. The TextFold and
 * Pinyin singletons are used throughout.
 */
#include "FindTerm.h"

#include "Pinyin.h"
#include "TextFold.h"
#include "Utf8.h"

#include <cstring>

namespace cardfind {

namespace {

bool isSpace(char32_t c)
{
    // Besides ASCII whitespace, U+3000 (the ideographic space) also separates terms.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000;
}

bool isLetter(char c)
{
    return c >= 'a' && c <= 'z';
}

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// A folded token that belongs to a phone number: digits and "-", perhaps
// after a "+".
bool isPhoneGroup(std::string_view token)
{
    // Set once any digit is seen, so a token of only "-" is no phone group, while a lone "+" is
    // one.
    bool digit = false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if (isDigit(char32_t(c)))
            digit = true;
        else if (c != '-' && !(c == '+' && i == 0))
            return false;
    }
    return digit || token == "+";
}

std::string digitsOf(std::string_view phone)
{
    // Only a leading "+86" is dropped: "+86 138" yields "138", while "86138" keeps all five
    // digits.
    if (phone.substr(0, 3) == "+86")
        phone.remove_prefix(3);
    std::string digits;
    for (const char c : phone)
        if (isDigit(char32_t(c)))
            digits += c;
    return digits;
}

// How likely a byte is to be rare in card text: continuation bytes of
// multi-byte characters first, lead bytes of Chinese characters last.
int rarity(unsigned char byte)
{
    // Ranks bytes for containsBytes: continuation bytes 4, ASCII other than lowercase letters 3
    // (digits 2), lead bytes 1, lowercase letters 0.
    if (byte >= 0x80 && byte < 0xC0)
        return 4;
    if (byte < 0x80 && !(byte >= 'a' && byte <= 'z'))
        return byte >= '0' && byte <= '9' ? 2 : 3;
    if (byte >= 0xC0)
        return 1;
    return 0;
}

} // namespace

std::vector<FindTerm> FindTerm::parse(std::string_view text)
{
    const TextFold &fold = TextFold::instance();
    // Starts with one empty token so appending needs no check; a run of spaces opens only one new
    // token, and the trailing empty one is dropped below, so no token is empty.
    std::vector<std::string> tokens(1);
    for (std::size_t i = 0; i < text.size();) {
        // The space test sees the folded character, so whatever TextFold maps to a space also
        // splits terms.
        const char32_t c = fold.fold(nextChar(text, i));
        if (isSpace(c)) {
            if (!tokens.back().empty())
                tokens.emplace_back();
        } else {
            appendUtf8(tokens.back(), c);
        }
    }
    if (tokens.back().empty())
        tokens.pop_back();

    std::vector<FindTerm> terms;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        if (!isPhoneGroup(tokens[t])) {
            terms.push_back(FindTerm(tokens[t], std::string()));
            continue;
        }
        std::string phone = tokens[t];
        // Following groups join with one space while they are phone groups, but a group starting
        // with "+" begins a new number: "010 6275 1234" becomes one term.
        while (t + 1 < tokens.size() && isPhoneGroup(tokens[t + 1]) && tokens[t + 1][0] != '+')
            phone += ' ' + tokens[++t];
        std::string digits = digitsOf(phone);
        // A number with fewer than three digits stays a plain term: "12" gives isPhone() false.
        if (digits.size() < 3)
            digits.clear();
        terms.push_back(FindTerm(phone, digits));
    }
    return terms;
}

FindTerm::FindTerm(std::string text, std::string digits)
    : m_text(std::move(text)), m_digits(std::move(digits))
{
    const TextFold &fold = TextFold::instance();
    char32_t previous = 0;
    // One pass collects the characters, their bits, the fold kinds that could produce each one,
    // and the phone bits: a bit for each digit and a pair bit for each two adjacent digits, so
    // "138" gives 1, 3 and 8, and the pairs 13 and 38.
    for (std::size_t i = 0; i < m_text.size();) {
        const char32_t c = nextChar(m_text, i);
        m_chars += c;
        m_bits.add(c);
        m_foldKinds |= fold.sourceKinds(c);
        if (isDigit(c)) {
            m_phoneText |= CharBits::phoneDigit(char(c));
            if (isDigit(previous))
                m_phoneText |= CharBits::phonePair(char(previous), char(c));
        } else {
            m_otherThanDigits.add(c);
        }
        previous = c;
    }
    // Pairs here come from the digits alone, so separators don't break them: "010-6275" pairs 0
    // with 6 in m_phoneDigits but not in m_phoneText.
    for (std::size_t i = 0; i < m_digits.size(); ++i) {
        m_phoneDigits |= CharBits::phoneDigit(m_digits[i]);
        if (i > 0)
            m_phoneDigits |= CharBits::phonePair(m_digits[i - 1], m_digits[i]);
    }
    // A phone number's digits may be written full-width.
    if (!m_digits.empty())
        m_foldKinds |= TextFold::ToAsciiAlnum;

    // Keeps the first byte of the highest rank. Only lowercase letters rank 0, so the anchor stays
    // at byte 0 and is a letter exactly when every byte is a–z. "ab3" anchors on "3" at index 2.
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        const int here = rarity(static_cast<unsigned char>(m_text[i]));
        if (here > rarity(static_cast<unsigned char>(m_text[m_anchor])))
            m_anchor = i;
    }
    m_anchorIsLetter = isLetter(m_text[m_anchor]);

    // Position masks are 64 bits wide, so pinyin is tried only for terms of 1 to 63 lowercase
    // letters; this leaves bit 63 free for the goal bit in matchesPinyin.
    m_pinyin = !m_text.empty() && m_text.size() < 64;
    for (const char c : m_text)
        m_pinyin = m_pinyin && isLetter(c);
    if (!m_pinyin)
        return;
    const Pinyin &pinyin = Pinyin::instance();
    const std::size_t count = std::size_t(pinyin.syllableCount());
    const std::string_view term = m_text;
    // One entry per syllable index, the same indexes that Pinyin::readings returns.
    m_full.assign(count, 0);
    m_partial.assign(count, 0);
    m_length.assign(count, 0);
    m_initial.assign(count, 0);
    // For the term "wangji": "wang" sets m_full bit 0, "ji" sets m_full bit 4, and "jian" sets
    // m_partial bit 4, because the rest "ji" is shorter than it and begins it.
    for (std::size_t s = 0; s < count; ++s) {
        const std::string_view syllable = pinyin.syllable(int(s));
        m_length[s] = std::uint8_t(syllable.size());
        m_initial[s] = std::uint8_t(syllable[0] - 'a');
        for (std::size_t i = 0; i < term.size(); ++i) {
            const std::string_view rest = term.substr(i);
            if (rest.substr(0, syllable.size()) == syllable)
                m_full[s] |= 1ull << i;
            else if (rest.size() < syllable.size() && syllable.substr(0, rest.size()) == rest)
                m_partial[s] |= 1ull << i;
        }
    }
    // Lets a syllable be typed by its initial alone; every byte is a–z here, so the index is in
    // range.
    for (std::size_t i = 0; i < term.size(); ++i)
        m_letterAt[term[i] - 'a'] |= 1ull << i;
}

bool FindTerm::matchesText(std::string_view value) const
{
    const TextFold &fold = TextFold::instance();
    // Kept per thread so that repeated calls keep the buffer's capacity; the value is folded the
    // same way parse folded the term.
    thread_local std::u32string chars;
    chars.clear();
    for (std::size_t i = 0; i < value.size();)
        chars += fold.fold(nextChar(value, i));
    return chars.find(m_chars) != std::u32string::npos;
}

bool FindTerm::equalsAt(const char *at) const
{
    for (std::size_t j = 0; j < m_text.size(); ++j) {
        const char t = m_text[j];
        const char c = at[j];
        // A lowercase term letter accepts the same byte or, through c | 0x20, its uppercase form;
        // any other term byte must match exactly.
        if (c != t && !(isLetter(t) && (c | 0x20) == t))
            return false;
    }
    return true;
}

bool FindTerm::containsBytes(std::string_view value) const
{
    const std::size_t m = m_text.size();
    // A shorter value can't hold the term, and the check keeps last from pointing before first.
    if (value.size() < m)
        return false;
    const char *first = value.data();
    const char *last = first + (value.size() - m); // the last place the term can start
    // An all-letter term compares both cases of the anchor letter at each start, since memchr
    // looks for only one byte.
    if (m_anchorIsLetter) {
        const char lower = m_text[m_anchor];
        const char upper = char(lower - 0x20);
        for (const char *at = first; at <= last; ++at) {
            const char c = at[m_anchor];
            if ((c == lower || c == upper) && equalsAt(at))
                return true;
        }
        return false;
    }
    // memchr scans first + m_anchor through last + m_anchor. Each hit is moved back by m_anchor to
    // a start and compared in full, and the search resumes just past the hit.
    const char anchor = m_text[m_anchor];
    const char *from = first + m_anchor;
    const char *end = last + m_anchor + 1;
    while (from < end) {
        const void *hit = std::memchr(from, anchor, std::size_t(end - from));
        if (!hit)
            return false;
        const char *at = static_cast<const char *>(hit);
        if (equalsAt(at - m_anchor))
            return true;
        from = at + 1;
    }
    return false;
}

bool FindTerm::matchesPinyin(std::string_view value) const
{
    const Pinyin &pinyin = Pinyin::instance();
    const TextFold &fold = TextFold::instance();
    // Needs isPinyin(), since the tables are filled only then. Bit i of state means the characters
    // just read spell the term's first i letters; bit 0 is always set so a match may begin at any
    // character.
    const std::uint64_t goal = 1ull << m_text.size();
    std::uint64_t state = 1;
    for (std::size_t i = 0; i < value.size();) {
        const char32_t c = nextChar(value, i);
        Pinyin::Readings readings = pinyin.readings(c);
        // The raw character is tried first, then its folded form.
        if (readings.empty())
            readings = pinyin.readings(fold.fold(c));
        if (readings.empty()) {
            // A character without readings breaks the run of consecutive characters, so only a
            // fresh start survives.
            state = 1;
            continue;
        }
        std::uint64_t next = 1;
        for (const std::uint16_t *s = readings.begin; s != readings.end; ++s) {
            // The term ends inside this syllable: "wangji" reaches 建 with bit 4 set, and m_partial
            // for "jian" holds bit 4.
            if (state & m_partial[*s])
                return true;
            // A full syllable advances by its length, an initial by one. For "wjg" on 王建国: w moves
            // bit 0 to 1, j moves 1 to 2, and g moves 2 to 3, which is the goal.
            next |= (state & m_full[*s]) << m_length[*s];
            next |= (state & m_letterAt[m_initial[*s]]) << 1;
        }
        if (next & goal)
            return true;
        state = next;
    }
    return false;
}

bool FindTerm::matchesPhone(std::string_view value) const
{
    const TextFold &fold = TextFold::instance();
    // ASCII bytes skip folding; non-digits such as "-" and spaces are dropped, so "010-6275 1234"
    // gives "01062751234".
    thread_local std::string digits;
    digits.clear();
    for (std::size_t i = 0; i < value.size();) {
        const unsigned char byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x80) {
            if (isDigit(byte))
                digits += char(byte);
            ++i;
        } else {
            // Full-width digits fold to digits.
            const char32_t c = fold.fold(nextChar(value, i));
            if (isDigit(c))
                digits += char(c);
        }
    }
    return digits.find(m_digits) != std::string::npos;
}

} // namespace cardfind
