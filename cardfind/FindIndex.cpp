#include "FindIndex.h"

#include "TextFold.h"
#include "TwoThreads.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

namespace cardfind {

namespace {

constexpr std::size_t textChunk = 64 * 1024;

std::string_view text(const dataset::RawValue &value)
{
    return value.isNull ? std::string_view() : value.text;
}

// Builds the dictionary of one field while the rows are read, until its
// values turn out too many to be worth it.
class Interner
{
public:
    Interner(int field, std::size_t limit, int rows)
        : m_dictionary(field), m_limit(limit), m_slots(1024, 0), m_ids(std::size_t(rows))
    {
    }

    int field() const { return m_dictionary.field(); }
    // False once there are more values than the limit, or when nearly every
    // row has a value of its own (a phone number, an address).
    bool add(int row, std::string_view value)
    {
        constexpr int look = 16384;
        if (row > 0 && row % look == 0 && m_dictionary.size() > std::size_t(row) / 10 * 9)
            return false;
        const std::size_t hash = std::hash<std::string_view>()(value);
        const std::uint64_t tag = hash >> 32 << 32;
        std::size_t slot = hash & (m_slots.size() - 1);
        while (m_slots[slot] != 0) {
            if ((m_slots[slot] >> 32 << 32) == tag) {
                const std::uint32_t id = std::uint32_t(m_slots[slot]) - 1;
                if (m_dictionary.value(id) == value) {
                    m_ids[std::size_t(row)] = id;
                    return true;
                }
            }
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        if (m_dictionary.size() >= m_limit)
            return false;
        const std::uint32_t id = m_dictionary.add(value);
        m_slots[slot] = tag | (id + 1);
        m_ids[std::size_t(row)] = id;
        if (m_dictionary.size() * 2 > m_slots.size())
            grow();
        return true;
    }

    FindIndex::Dictionary take()
    {
        m_dictionary.setIds(m_ids);
        return std::move(m_dictionary);
    }

private:
    void grow()
    {
        std::vector<std::uint64_t> slots(m_slots.size() * 2, 0);
        for (const std::uint64_t entry : m_slots) {
            if (entry == 0)
                continue;
            const std::uint32_t id = std::uint32_t(entry) - 1;
            std::size_t slot =
                std::hash<std::string_view>()(m_dictionary.value(id)) & (slots.size() - 1);
            while (slots[slot] != 0)
                slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = entry;
        }
        m_slots.swap(slots);
    }

    FindIndex::Dictionary m_dictionary;
    std::size_t m_limit;
    std::vector<std::uint64_t> m_slots; // hash's high half, then index + 1; 0 when free
    std::vector<std::uint32_t> m_ids;
};

} // namespace

std::uint32_t FindIndex::Dictionary::add(std::string_view value)
{
    if (value.size() > m_textLeft) {
        const std::size_t size = std::max(textChunk, value.size());
        m_text.emplace_back(new char[size]);
        m_textFree = m_text.back().get();
        m_textLeft = size;
        m_textBytes += size;
    }
    std::memcpy(m_textFree, value.data(), value.size());
    m_values.emplace_back(m_textFree, value.size());
    const TextFold &fold = TextFold::instance();
    std::uint8_t kinds = 0;
    for (std::size_t i = 0; i < value.size();)
        kinds |= fold.kind(nextChar(value, i));
    m_kinds.push_back(kinds);
    m_textFree += value.size();
    m_textLeft -= value.size();
    return std::uint32_t(m_values.size() - 1);
}

void FindIndex::Dictionary::setIds(const std::vector<std::uint32_t> &ids)
{
    m_width = m_values.size() <= 0x100 ? 1 : m_values.size() <= 0x10000 ? 2 : 3;
    m_ids.resize(ids.size() * std::size_t(m_width));
    for (std::size_t row = 0; row < ids.size(); ++row)
        for (int b = 0; b < m_width; ++b)
            m_ids[row * std::size_t(m_width) + std::size_t(b)] = std::uint8_t(ids[row] >> (8 * b));
}

void FindIndex::Dictionary::setId(int row, std::uint32_t id, bool insert)
{
    const int width = id < 0x100 ? 1 : id < 0x10000 ? 2 : 3;
    if (width > m_width) {
        std::vector<std::uint32_t> ids(m_ids.size() / std::size_t(m_width));
        for (std::size_t r = 0; r < ids.size(); ++r)
            ids[r] = this->id(int(r));
        m_width = width;
        m_ids.assign(ids.size() * std::size_t(width), 0);
        for (std::size_t r = 0; r < ids.size(); ++r)
            for (int b = 0; b < width; ++b)
                m_ids[r * std::size_t(width) + std::size_t(b)] = std::uint8_t(ids[r] >> (8 * b));
    }
    const std::size_t at = std::size_t(row) * std::size_t(m_width);
    if (insert)
        m_ids.insert(m_ids.begin() + std::ptrdiff_t(at), std::size_t(m_width), 0);
    for (int b = 0; b < m_width; ++b)
        m_ids[at + std::size_t(b)] = std::uint8_t(id >> (8 * b));
}

void FindIndex::Dictionary::removeRow(int row)
{
    const auto at = m_ids.begin() + std::ptrdiff_t(row) * m_width;
    m_ids.erase(at, at + m_width);
}

std::size_t FindIndex::Dictionary::bytes() const
{
    return m_values.capacity() * sizeof(std::string_view) + m_kinds.capacity() + m_textBytes +
           m_ids.capacity();
}

FindIndex::FindIndex(const CardFields &fields) : m_fields(fields) {}

std::unique_ptr<FindIndex> FindIndex::build(const dataset::RowStore &rows, const CardFields &fields,
                                            const std::atomic<bool> &stop)
{
    std::unique_ptr<FindIndex> index(new FindIndex(fields));
    const int count = rows.rowCount();
    const int columns = rows.columnCount();
    if (count > 0 && columns < fields.columnsNeeded())
        throw std::invalid_argument("the rows lack the fields of a card");

    // A dictionary is worth it while a field has at most one distinct value
    // in eight rows; small lists are read whole. Each thread reads the rows
    // once for half of the fields.
    constexpr int smallList = 4096;
    std::vector<std::unique_ptr<Dictionary>> dictionaries(CardFields::count);
    if (count >= smallList) {
        const auto work = [&](int firstField) {
            std::vector<std::unique_ptr<Interner>> pending;
            for (int field = firstField; field < CardFields::count; field += 2)
                pending.push_back(std::make_unique<Interner>(field, std::size_t(count) / 8, count));
            std::vector<dataset::RawValue> values(static_cast<std::size_t>(columns));
            std::vector<int> pendingFields;
            for (const auto &each : pending)
                pendingFields.push_back(fields.column(each->field()));
            for (int row = 0; row < count && !pending.empty(); ++row) {
                if ((row & 0xFFF) == 0 && stop)
                    return;
                rows.readRow(row, values.data());
                for (std::size_t p = 0; p < pending.size();) {
                    if (pending[p]->add(row, text(values[std::size_t(pendingFields[p])]))) {
                        ++p;
                    } else {
                        pending.erase(pending.begin() + std::ptrdiff_t(p));
                        pendingFields.erase(pendingFields.begin() + std::ptrdiff_t(p));
                    }
                }
            }
            for (const auto &each : pending) {
                auto dictionary = std::make_unique<Dictionary>(each->take());
                const int field = dictionary->field();
                dictionaries[std::size_t(field)] = std::move(dictionary);
            }
        };
        std::thread helper(work, 1);
        work(0);
        helper.join();
        if (stop)
            return nullptr;
    }
    for (int field = 0; field < CardFields::count; ++field) {
        if (dictionaries[std::size_t(field)])
            index->m_dictionaries.push_back(std::move(*dictionaries[std::size_t(field)]));
        else
            index->m_rawFields.push_back(field);
    }

    index->m_summaries.resize(std::size_t(count));
    onTwoThreads(count, 8192, [&](int first, int end) {
        if (stop)
            return;
        std::vector<dataset::RawValue> values(static_cast<std::size_t>(columns));
        for (int row = first; row < end; ++row) {
            rows.readRow(row, values.data());
            index->m_summaries[std::size_t(row)] = index->summarise(values.data());
        }
    });
    if (stop)
        return nullptr;
    return index;
}

FindIndex::Summary FindIndex::summarise(const dataset::RawValue *values) const
{
    const TextFold &fold = TextFold::instance();
    Summary summary{};
    std::uint64_t kinds = 0;
    for (const int field : m_rawFields) {
        const std::string_view value = text(values[m_fields.column(field)]);
        const bool phone = m_fields.kind(field) == FieldKind::Phone;
        char previousDigit = 0;
        for (std::size_t i = 0; i < value.size();) {
            const char32_t c = nextChar(value, i);
            const char32_t folded = fold.fold(c);
            kinds |= fold.kind(c);
            if (phone && folded >= '0' && folded <= '9') {
                summary.phone |= CharBits::phoneDigit(char(folded));
                if (previousDigit)
                    summary.phone |= CharBits::phonePair(previousDigit, char(folded));
                previousDigit = char(folded);
            } else {
                summary.text.add(folded);
            }
        }
    }
    summary.text.ascii |= kinds << CharBits::freeShift;
    return summary;
}

void FindIndex::addRow(const dataset::RowStore &rows, int row, bool insert)
{
    std::vector<dataset::RawValue> values(static_cast<std::size_t>(rows.columnCount()));
    rows.readRow(row, values.data());
    for (Dictionary &dictionary : m_dictionaries) {
        const std::uint32_t id =
            dictionary.add(text(values[std::size_t(m_fields.column(dictionary.field()))]));
        dictionary.setId(row, id, insert);
    }
    if (insert)
        m_summaries.insert(m_summaries.begin() + row, summarise(values.data()));
    else
        m_summaries[std::size_t(row)] = summarise(values.data());
}

void FindIndex::rowChanged(const dataset::RowStore &rows, int row)
{
    addRow(rows, row, false);
}

void FindIndex::rowInserted(const dataset::RowStore &rows, int row)
{
    addRow(rows, row, true);
}

void FindIndex::rowRemoved(int row)
{
    for (Dictionary &dictionary : m_dictionaries)
        dictionary.removeRow(row);
    m_summaries.erase(m_summaries.begin() + row);
}

std::size_t FindIndex::bytes() const
{
    std::size_t total = m_summaries.capacity() * sizeof(Summary);
    for (const Dictionary &dictionary : m_dictionaries)
        total += dictionary.bytes();
    return total;
}

} // namespace cardfind
