#include "TextFold.h"

#include "Utf8.h"

#include <opencc.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace cardfind {

namespace {

// The characters that ICU folds by case or by width, with their folds.
std::unordered_map<char32_t, char32_t> icuFolds()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfkd = unorm2_getNFKDInstance(&status);
    const std::unique_ptr<USet, void (*)(USet *)> set(
        uset_openPattern(u"[[:Changes_When_Casefolded:][:dt=wide:][:dt=narrow:]]", -1, &status),
        uset_close);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
    std::unordered_map<char32_t, char32_t> folds;
    const int32_t ranges = uset_getItemCount(set.get());
    for (int32_t r = 0; r < ranges; ++r) {
        UChar32 start = 0;
        UChar32 end = 0;
        if (uset_getItem(set.get(), r, &start, &end, nullptr, 0, &status) != 0)
            continue;
        for (UChar32 c = start; c <= end; ++c) {
            UChar32 folded = c;
            const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
            if (type == U_DT_WIDE || type == U_DT_NARROW) {
                UChar buffer[4];
                UErrorCode error = U_ZERO_ERROR;
                const int32_t length = unorm2_getRawDecomposition(nfkd, c, buffer, 4, &error);
                UChar32 single = 0;
                int32_t at = 0;
                if (U_SUCCESS(error) && length > 0) {
                    U16_NEXT(buffer, at, length, single);
                    if (at == length)
                        folded = single;
                }
            }
            folded = u_foldCase(folded, U_FOLD_CASE_DEFAULT);
            if (folded != c)
                folds[char32_t(c)] = char32_t(folded);
        }
    }
    return folds;
}

// OpenCC's traditional-to-simplified conversion of every ideograph, one
// character at a time: the characters it changes into one other character.
std::unordered_map<char32_t, char32_t> simplifiedForms()
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<USet, void (*)(USet *)> set(
        uset_openPattern(u"[:Ideographic:]", -1, &status), uset_close);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
    std::u32string characters;
    std::string input;
    const int32_t ranges = uset_getItemCount(set.get());
    for (int32_t r = 0; r < ranges; ++r) {
        UChar32 start = 0;
        UChar32 end = 0;
        if (uset_getItem(set.get(), r, &start, &end, nullptr, 0, &status) != 0)
            continue;
        for (UChar32 c = start; c <= end; ++c) {
            characters += char32_t(c);
            appendUtf8(input, char32_t(c));
            input += '\n'; // keeps OpenCC from reading two characters as a phrase
        }
    }
    const opencc_t converter = opencc_open(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP);
    if (converter == reinterpret_cast<opencc_t>(-1))
        throw std::runtime_error(std::string("OpenCC: ") + opencc_error());
    char *converted = opencc_convert_utf8(converter, input.data(), input.size());
    opencc_close(converter);
    if (!converted)
        throw std::runtime_error(std::string("OpenCC: ") + opencc_error());
    const std::string output(converted);
    opencc_convert_utf8_free(converted);

    std::unordered_map<char32_t, char32_t> forms;
    std::size_t line = 0;
    std::size_t i = 0;
    while (i < output.size() && line < characters.size()) {
        const std::size_t end = output.find('\n', i);
        const std::string_view piece(output.data() + i,
                                     (end == std::string::npos ? output.size() : end) - i);
        std::size_t at = 0;
        if (!piece.empty()) {
            const char32_t simplified = nextChar(piece, at);
            if (at == piece.size() && simplified != characters[line])
                forms[characters[line]] = simplified;
        }
        ++line;
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    if (line != characters.size())
        throw std::runtime_error("OpenCC: the conversion lost lines");
    return forms;
}

std::uint8_t foldKind(char32_t from, char32_t to)
{
    if (from >= 'A' && from <= 'Z')
        return 0;
    if ((to >= 'a' && to <= 'z') || (to >= '0' && to <= '9'))
        return TextFold::ToAsciiAlnum;
    return to < 0x80 ? TextFold::ToAsciiOther : TextFold::ToOther;
}

} // namespace

const TextFold &TextFold::instance()
{
    static const TextFold fold;
    return fold;
}

TextFold::TextFold() : m_bmp(0x10000), m_bmpKind(0x10000, 0)
{
    for (char32_t c = 0; c < 0x10000; ++c)
        m_bmp[c] = c;
    std::unordered_map<char32_t, char32_t> folds = icuFolds();
    for (const auto &[from, to] : simplifiedForms()) {
        // A traditional capital (none exist) or a width form would already be
        // there; the simplified form wins for ideographs.
        folds[from] = to;
    }
    // Folding twice must give the same as folding once: follow chains (a
    // character whose simplified form has a simplified form of its own).
    for (auto &[from, to] : folds) {
        for (int step = 0; step < 4; ++step) {
            const auto next = folds.find(to);
            if (next == folds.end() || next->second == to)
                break;
            to = next->second;
        }
    }
    for (const auto &[from, to] : folds) {
        const std::uint8_t kind = foldKind(from, to);
        if (from < 0x10000) {
            m_bmp[from] = to;
            m_bmpKind[from] = kind;
        } else {
            m_high[from] = to;
        }
        if (kind)
            m_sourceKinds[to] |= kind;
    }
}

char32_t TextFold::foldHigh(char32_t c) const
{
    const auto found = m_high.find(c);
    return found == m_high.end() ? c : found->second;
}

std::uint8_t TextFold::kindHigh(char32_t c) const
{
    const auto found = m_high.find(c);
    return found == m_high.end() ? 0 : foldKind(c, found->second);
}

std::uint8_t TextFold::sourceKinds(char32_t c) const
{
    const auto found = m_sourceKinds.find(c);
    return found == m_sourceKinds.end() ? 0 : found->second;
}

} // namespace cardfind
