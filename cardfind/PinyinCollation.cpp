/*
 * Turns UTF-8 text into the primary weights of ICU's pinyin collator, so callers can order or
 * search by weights without calling ICU for each string. The constructor weighs every BMP
 * character once, keeping one weight inline and several in m_many, and marking a character with
 * none as Ignored. It then records units of several characters under their first character. unitAt
 * reads one unit at a time and prefers the longest one; characters above U+FFFF are weighed on
 * demand and cached under a lock. Each weight's top byte is rewritten to the sort-key byte that
 * learnLead found for it.
 */
#include "PinyinCollation.h"

#include "Utf8.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <stdexcept>

namespace cardfind {

namespace {

void check(UErrorCode status, const char *what)
{
    // Turns any ICU failure into a runtime_error naming the step.
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU ") + what + ": " + u_errorName(status));
}

std::u16string utf16(char32_t c)
{
    std::u16string text;
    // One UTF-16 unit in the BMP, otherwise a surrogate pair.
    if (c < 0x10000) {
        text += char16_t(c);
    } else {
        text += char16_t(U16_LEAD(c));
        text += char16_t(U16_TRAIL(c));
    }
    return text;
}

std::string utf8(const std::u16string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        appendUtf8(out, char32_t(c));
    }
    return out;
}

} // namespace

PinyinCollation::PinyinCollation() : m_single(0x10000, 0), m_flags(0x10000, 0)
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open("zh@collation=pinyin", &status);
    check(status, "pinyin collator");
    // At primary strength accents and case don't count, so only primary weights are kept.
    ucol_setStrength(m_collator, UCOL_PRIMARY);

    // The collation elements give each weight before the reordering of
    // scripts (zh puts Chinese first), which changes only a weight's first
    // byte; a sort key shows it after. Learn the change from characters of
    // one weight, then apply it to all.
    // The weights of every character, one after another, then each
    // character's where it starts.
    std::vector<std::uint32_t> pool;
    // starts[c + 1] is where c's weights end; a surrogate code point repeats the previous value,
    // gets no weights and becomes Ignored.
    std::vector<std::uint32_t> starts(0x10001, 0);
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c < 0xD800 || c >= 0xE000) {
            const std::u16string text = utf16(c);
            const std::vector<std::uint32_t> weights = primaries(text);
            // Only a single weight ties its top byte to the sort key's first byte without doubt.
            if (weights.size() == 1)
                learnLead(weights[0], text);
            pool.insert(pool.end(), weights.begin(), weights.end());
        }
        starts[c + 1] = std::uint32_t(pool.size());
    }
    for (char32_t c = 0; c < 0x10000; ++c) {
        std::uint32_t *first = pool.data() + starts[c];
        std::uint32_t *end = pool.data() + starts[c + 1];
        // Here every top byte that occurs alone in some BMP character is known; a weight whose top
        // byte never did ends construction.
        if (!reorder(first, end))
            throw std::runtime_error("ICU pinyin collator: a weight of unknown script");
        if (first == end) {
            m_flags[c] = Ignored;
        } else if (end - first == 1) {
            m_flags[c] = Single;
            m_single[c] = *first;
        } else {
            m_flags[c] = Many;
            m_single[c] = std::uint32_t(m_many.size());
            m_many.push_back(std::uint32_t(end - first));
            m_many.insert(m_many.end(), first, end);
        }
    }
    m_many.shrink_to_fit();

    // The units of several characters: contractions, and characters weighed
    // by what stands before them.
    USet *set = uset_openEmpty();
    uset_clear(set);
    USet *expansions = uset_openEmpty();
    // With addPrefixes true the set also holds strings whose weights depend on the character
    // before; the expansions are not used and are closed at once.
    ucol_getContractionsAndExpansions(m_collator, set, expansions, true, &status);
    uset_close(expansions);
    const int32_t items = uset_getItemCount(set);
    for (int32_t item = 0; item < items && U_SUCCESS(status); ++item) {
        UChar buffer[64];
        UChar32 start = 0;
        UChar32 end = 0;
        // uset_getItem returns 0 for a range and the UTF-16 length for a string, so ranges and
        // one-unit strings are skipped.
        const int32_t length = uset_getItem(set, item, &start, &end, buffer, 64, &status);
        if (length < 2)
            continue; // a single character is weighed above
        const std::u16string text(reinterpret_cast<const char16_t *>(buffer), std::size_t(length));
        std::size_t at = 0;
        UChar32 first = 0;
        U16_NEXT(text.data(), at, text.size(), first);
        // Characters beyond the BMP may show the reordering of their script.
        const std::u16string firstText = text.substr(0, at);
        // The first character's own weight may teach a top byte that no BMP character showed.
        const std::vector<std::uint32_t> own = primaries(firstText);
        if (own.size() == 1)
            learnLead(own[0], firstText);
        std::vector<std::uint32_t> weights = primaries(text);
        if (!reorder(weights))
            continue; // a unit of an old script whose order ICU does not show here
        // Keyed by the first character; the rest is kept as UTF-8 so contractionAt can compare it
        // with the text directly.
        m_contractions[char32_t(first)].push_back({utf8(text.substr(at)), std::move(weights)});
        // The flags let unitAt skip the map lookup unless the first character can start a unit and
        // the next can continue one.
        if (first < 0x10000)
            m_flags[std::size_t(first)] |= Starts;
        UChar32 second = 0;
        U16_NEXT(text.data(), at, text.size(), second);
        if (second < 0x10000)
            m_flags[std::size_t(second)] |= Continues;
    }
    uset_close(set);
    check(status, "contractions");
    // Longest rest first, so contractionAt takes the longest contraction that matches.
    for (auto &[first, list] : m_contractions)
        std::sort(list.begin(), list.end(), [](const Contraction &a, const Contraction &b) {
            return a.rest.size() > b.rest.size();
        });
}

PinyinCollation::~PinyinCollation()
{
    ucol_close(m_collator);
}

std::vector<std::uint32_t> PinyinCollation::primaries(const std::u16string &text) const
{
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements *elements = ucol_openElements(
        m_collator, reinterpret_cast<const UChar *>(text.data()), int32_t(text.size()), &status);
    check(status, "collation elements");
    std::vector<std::uint32_t> weights;
    for (;;) {
        const int32_t element = ucol_next(elements, &status);
        if (element == UCOL_NULLORDER || U_FAILURE(status))
            break;
        // The top 16 bits of an element are its primary. A continuation fills the low half of the
        // previous weight, so each weight is left-aligned in 32 bits; primaries of 0 are ignorable
        // and dropped.
        const std::uint32_t primary = std::uint32_t(element) >> 16;
        // A weight longer than two bytes comes as two elements, the second
        // marked as a continuation.
        if ((element & 0xC0) == 0xC0 && !weights.empty())
            weights.back() |= primary;
        else if (primary != 0)
            weights.push_back(primary << 16);
    }
    ucol_closeElements(elements);
    check(status, "collation elements");
    return weights;
}

void PinyinCollation::learnLead(std::uint32_t primary, const std::u16string &text) const
{
    // Each top byte is learnt once; later characters with the same top byte change nothing.
    const std::uint32_t lead = primary >> 24;
    if (m_leadKnown[lead])
        return;
    std::uint8_t key[64];
    const int32_t length = ucol_getSortKey(m_collator, reinterpret_cast<const UChar *>(text.data()),
                                           int32_t(text.size()), key, sizeof key);
    // A key too short to carry a primary byte teaches nothing.
    if (length < 2)
        return;
    m_leads[lead] = key[0];
    m_leadKnown[lead] = true;
}

bool PinyinCollation::reorder(std::uint32_t *first, std::uint32_t *end) const
{
    // All weights are checked before any is changed, so a false result leaves them as they were.
    for (const std::uint32_t *weight = first; weight != end; ++weight)
        if (!m_leadKnown[*weight >> 24])
            return false;
    for (std::uint32_t *weight = first; weight != end; ++weight)
        *weight = std::uint32_t(m_leads[*weight >> 24]) << 24 | (*weight & 0xFFFFFF);
    return true;
}

bool PinyinCollation::reorder(std::vector<std::uint32_t> &weights) const
{
    return reorder(weights.data(), weights.data() + weights.size());
}

PinyinCollation::Unit PinyinCollation::unitAt(std::string_view text, std::size_t at) const
{
    std::size_t next = at;
    const char32_t c = nextChar(text, next);
    // Characters above U+FFFF have no flag entry, so they always count as possible starts.
    const std::uint8_t flags = c < 0x10000 ? m_flags[c] : std::uint8_t(Starts);
    if ((flags & Starts) && next < text.size()) {
        std::size_t after = next;
        const char32_t following = nextChar(text, after);
        Unit unit;
        // The map is searched only when the next character can continue a unit; above U+FFFF it
        // has no flag and is always tried.
        if ((following >= 0x10000 || (m_flags[following] & Continues)) &&
            contractionAt(text, at, next, c, unit))
            return unit;
    }
    if (flags & Single)
        return {&m_single[c], &m_single[c] + 1, next - at};
    if (flags & Ignored)
        return {nullptr, nullptr, next - at};
    if (c < 0x10000) {
        const std::uint32_t *weights = m_many.data() + m_single[c];
        // m_single holds the offset of the count, and the weights follow it.
        return {weights + 1, weights + 1 + *weights, next - at};
    }
    const std::vector<std::uint32_t> &weights = highWeights(c);
    return {weights.data(), weights.data() + weights.size(), next - at};
}

bool PinyinCollation::contractionAt(std::string_view text, std::size_t at, std::size_t next,
                                    char32_t c, Unit &unit) const
{
    const auto found = m_contractions.find(c);
    if (found == m_contractions.end())
        return false;
    const std::string_view rest = text.substr(next);
    for (const Contraction &contraction : found->second) {
        // The first rest that matches wins, which is the longest because of the sort in the
        // constructor.
        if (rest.substr(0, contraction.rest.size()) == contraction.rest) {
            unit = {contraction.weights.data(),
                    contraction.weights.data() + contraction.weights.size(),
                    next - at + contraction.rest.size()};
            return true;
        }
    }
    return false;
}

const std::vector<std::uint32_t> &PinyinCollation::highWeights(char32_t c) const
{
    // The cache is shared by all threads, so lookup and insertion happen under one lock.
    const std::lock_guard<std::mutex> lock(m_highLock);
    const auto found = m_high.find(c);
    if (found != m_high.end())
        return found->second;
    const std::u16string text = utf16(c);
    std::vector<std::uint32_t> weights = primaries(text);
    if (weights.size() == 1)
        learnLead(weights[0], text);
    // A character of several weights of a script not learnt yet (none is
    // known in Unicode 15) is weighed as nothing.
    if (!reorder(weights))
        weights.clear();
    return m_high.emplace(c, std::move(weights)).first->second;
}

void PinyinCollation::appendWeights(std::string_view text, std::vector<std::uint32_t> &out) const
{
    for (std::size_t at = 0; at < text.size();) {
        const Unit unit = unitAt(text, at);
        out.insert(out.end(), unit.begin, unit.end);
        // Every unit covers at least its first character, so the loop always advances.
        at += unit.bytes;
    }
}

int PinyinCollation::compare(std::string_view a, std::string_view b) const
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU compares directly at the primary strength set in the constructor; the result is mapped
    // to -1, 0 or 1.
    const UCollationResult result = ucol_strcollUTF8(m_collator, a.data(), int32_t(a.size()),
                                                     b.data(), int32_t(b.size()), &status);
    check(status, "comparison");
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

} // namespace cardfind
