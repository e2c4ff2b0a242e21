#include "CardFind.h"

#include "FindIndex.h"
#include "FindTerm.h"
#include "RowStore.h"
#include "TwoThreads.h"

#include <cstdint>

namespace cardfind {

namespace {

bool valueMatches(const FindTerm &term, std::string_view value, std::uint8_t kinds, FieldKind kind)
{
    if (value.empty())
        return false;
    if ((kinds & term.foldKinds()) ? term.matchesText(value) : term.containsBytes(value))
        return true;
    if (kind == FieldKind::Pinyin && term.isPinyin())
        return term.matchesPinyin(value);
    if (kind == FieldKind::Phone && term.isPhone())
        return term.matchesPhone(value);
    return false;
}

bool same(const FindTerm &a, const FindTerm &b)
{
    return a.text() == b.text() && a.isPhone() == b.isPhone();
}

} // namespace

// One find's terms over the index: decides for one row at a time.
struct CardFind::Pass
{
    struct Term
    {
        const FindTerm *term;
        // Per dictionary and value: 0 not tried yet, 1 no match, 2 a match.
        // Both threads fill it; a value tried twice gives the same answer.
        std::vector<std::unique_ptr<std::atomic<std::uint8_t>[]>> known;
        // The dictionaries that may hold a match (all, until they are tried).
        std::vector<std::size_t> useful;
    };

    // Tries every value of every dictionary at once when the rows to look at
    // are many, on both threads, and then leaves out the dictionaries without
    // a match; else tries each value when a row first needs it.
    Pass(const dataset::RowStore &rows, const FindIndex &index, const FindTerm *first,
         const FindTerm *end, int candidates)
        : rows(rows), index(index)
    {
        const auto &dictionaries = index.dictionaries();
        std::size_t values = 0;
        for (const FindIndex::Dictionary &dictionary : dictionaries)
            values += dictionary.size();
        const bool allAtOnce = std::size_t(candidates) >= 2 * values;
        for (const FindTerm *term = first; term != end; ++term) {
            Term each{term, {}, {}};
            for (std::size_t d = 0; d < dictionaries.size(); ++d) {
                each.known.emplace_back(new std::atomic<std::uint8_t>[dictionaries[d].size()]());
                if (allAtOnce)
                    tryAll(each, d);
                else
                    each.useful.push_back(d);
            }
            terms.push_back(std::move(each));
        }
        for (const int field : index.rawFields())
            rawPinyin = rawPinyin || index.fields().kind(field) == FieldKind::Pinyin;
    }

    void tryAll(Term &each, std::size_t d)
    {
        const FindIndex::Dictionary &dictionary = index.dictionaries()[d];
        const FieldKind kind = index.fields().kind(dictionary.field());
        std::atomic<bool> any{false};
        onTwoThreads(int(dictionary.size()), 2048, [&](int first, int end) {
            bool found = false;
            for (int id = first; id < end; ++id) {
                const std::uint32_t at = std::uint32_t(id);
                const bool match =
                    valueMatches(*each.term, dictionary.value(at), dictionary.kinds(at), kind);
                each.known[d][std::size_t(id)].store(match ? 2 : 1, std::memory_order_relaxed);
                found = found || match;
            }
            if (found)
                any = true;
        });
        if (any)
            each.useful.push_back(d);
    }

    bool matches(int row, dataset::RawValue *values) const
    {
        bool read = false;
        for (const Term &term : terms)
            if (!termMatches(term, row, values, read))
                return false;
        return true;
    }

    bool termMatches(const Term &each, int row, dataset::RawValue *values, bool &read) const
    {
        const FindTerm &term = *each.term;
        const FindFields &fields = index.fields();
        const auto &dictionaries = index.dictionaries();
        for (const std::size_t d : each.useful) {
            const FindIndex::Dictionary &dictionary = dictionaries[d];
            const std::uint32_t id = dictionary.id(row);
            std::atomic<std::uint8_t> &known = each.known[d][id];
            std::uint8_t answer = known.load(std::memory_order_relaxed);
            if (answer == 0) {
                answer = valueMatches(term, dictionary.value(id), dictionary.kinds(id),
                                      fields.kind(dictionary.field()))
                             ? 2
                             : 1;
                known.store(answer, std::memory_order_relaxed);
            }
            if (answer == 2)
                return true;
        }

        // What the summary of the fields without a dictionary allows: the
        // term in a field other than a phone number, in a phone number as
        // text, in a phone number by its digits, or by pinyin.
        const FindIndex::Summary &summary = index.summary(row);
        const bool inText = summary.mayHold(term.bits());
        const bool inPhoneText = !term.isPhone() && summary.mayHold(term.otherThanDigits()) &&
                                 summary.mayHoldPhone(term.phoneText());
        const bool pinyin = term.isPinyin() && rawPinyin;
        // One letter or digit is in the text exactly when its bit is; a
        // letter may still match by pinyin, which only the field tells.
        if (term.bits().isOneAlnum() && (inText || inPhoneText || !pinyin))
            return inText || inPhoneText;
        const bool inPhoneDigits = term.isPhone() && summary.mayHoldPhone(term.phoneDigits());
        if (!inText && !inPhoneText && !inPhoneDigits && !pinyin)
            return false;
        if (!read) {
            rows.readRow(row, values);
            read = true;
        }
        const bool exact = (summary.kinds() & term.foldKinds()) != 0;
        const auto contains = [&](std::string_view value) {
            return exact ? term.matchesText(value) : term.containsBytes(value);
        };
        for (const int field : index.rawFields()) {
            const dataset::RawValue &value = values[fields.column(field)];
            if (value.isNull || value.text.empty())
                continue;
            switch (fields.kind(field)) {
            case FieldKind::Phone:
                // A phone term's digits match wherever its text does.
                if (term.isPhone() ? inPhoneDigits && term.matchesPhone(value.text)
                                   : inPhoneText && contains(value.text))
                    return true;
                break;
            case FieldKind::Pinyin:
                if ((inText && contains(value.text)) || (pinyin && term.matchesPinyin(value.text)))
                    return true;
                break;
            case FieldKind::Text:
                if (inText && contains(value.text))
                    return true;
                break;
            }
        }
        return false;
    }

    const dataset::RowStore &rows;
    const FindIndex &index;
    std::vector<Term> terms;
    bool rawPinyin = false;
};

CardFind::CardFind(const dataset::RowStore &rows, const FindFields &fields)
    : m_rows(rows), m_fields(fields)
{
}

CardFind::~CardFind() = default;

void CardFind::setOrder(std::shared_ptr<const std::vector<int>> order)
{
    m_order = std::move(order);
    forgetLast();
}

bool CardFind::prepare(const std::atomic<bool> &stop)
{
    if (!m_index)
        m_index = FindIndex::build(m_rows, m_fields, stop);
    return m_index != nullptr;
}

bool CardFind::narrows(const std::vector<FindTerm> &terms, std::size_t &firstNew) const
{
    // A card that matches a term also matches every beginning of it (the
    // last syllable of a pinyin term may be cut short), so the cards found
    // for a text contain those of any text that only extends its terms or
    // adds terms. Not so when a short number grows into a phone number,
    // which then also matches by digits alone.
    if (!m_haveLast || m_lastTerms.empty() || terms.size() < m_lastTerms.size())
        return false;
    const std::size_t last = m_lastTerms.size() - 1;
    for (std::size_t i = 0; i < last; ++i)
        if (!same(terms[i], m_lastTerms[i]))
            return false;
    const FindTerm &before = m_lastTerms[last];
    const FindTerm &now = terms[last];
    if (now.text().compare(0, before.text().size(), before.text()) != 0)
        return false;
    if (now.isPhone() && !before.isPhone())
        return false;
    firstNew = same(now, before) ? last + 1 : last;
    return true;
}

bool CardFind::find(const QString &text, Rows &found, const std::atomic<bool> &cancel,
                    const std::atomic<bool> &stop)
{
    if (!prepare(stop))
        return false;
    const QByteArray utf8 = text.toUtf8();
    std::vector<FindTerm> terms = FindTerm::parse(std::string_view(utf8.data(), utf8.size()));
    const int count = m_index->rowCount();

    std::size_t firstNew = 0;
    const bool narrowing = narrows(terms, firstNew);
    std::vector<std::uint64_t> candidates;
    if (narrowing) {
        candidates.assign(std::size_t(count + 63) / 64, 0);
        for (const int row : *m_lastFound)
            candidates[std::size_t(row) / 64] |= 1ull << (row % 64);
    }

    const Pass pass(m_rows, *m_index, terms.data() + firstNew, terms.data() + terms.size(),
                    narrowing ? int(m_lastFound->size()) : count);
    std::vector<std::uint64_t> hits(std::size_t(count + 63) / 64, 0);
    const int columns = m_rows.columnCount();
    onTwoThreads(count, 4096, [&](int first, int end) {
        if (cancel || stop)
            return;
        std::vector<dataset::RawValue> values(static_cast<std::size_t>(columns));
        for (int row = first; row < end; ++row) {
            const std::size_t word = std::size_t(row) / 64;
            const std::uint64_t bit = 1ull << (row % 64);
            if (narrowing && !(candidates[word] & bit))
                continue;
            if (pass.matches(row, values.data()))
                hits[word] |= bit;
        }
    });
    if (cancel || stop)
        return false;

    const auto hit = [&](int row) { return (hits[std::size_t(row) / 64] >> (row % 64)) & 1; };
    auto result = std::make_shared<std::vector<int>>();
    if (narrowing) {
        for (const int row : *m_lastFound)
            if (hit(row))
                result->push_back(row);
    } else if (m_order) {
        for (const int row : *m_order)
            if (hit(row))
                result->push_back(row);
    } else {
        for (int row = 0; row < count; ++row)
            if (hit(row))
                result->push_back(row);
    }
    result->shrink_to_fit();
    m_lastTerms = std::move(terms);
    m_lastFound = result;
    m_haveLast = true;
    found = std::move(result);
    return true;
}

void CardFind::forgetLast()
{
    m_haveLast = false;
    m_lastTerms.clear();
    m_lastFound.reset();
}

void CardFind::reset()
{
    m_index.reset();
    forgetLast();
}

void CardFind::rowChanged(int row)
{
    if (m_index)
        m_index->rowChanged(m_rows, row);
    forgetLast();
}

void CardFind::rowInserted(int row)
{
    if (m_index)
        m_index->rowInserted(m_rows, row);
    forgetLast();
}

void CardFind::rowRemoved(int row)
{
    if (m_index)
        m_index->rowRemoved(row);
    forgetLast();
}

std::size_t CardFind::bytes() const
{
    return (m_index ? m_index->bytes() : 0) +
           (m_lastFound ? m_lastFound->capacity() * sizeof(int) : 0);
}

} // namespace cardfind
