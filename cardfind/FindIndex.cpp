/*
 * Builds the find's index of a card list and keeps it in step with the rows. Large lists are read
 * on two threads, each half feeding one Interner per field. A field whose distinct values stay
 * within one in sixteen rows keeps the halves' joined dictionary, and every other field becomes
 * raw. A second pass then writes each row's Summary of its raw fields. Dictionaries keep their
 * values in shared text chunks and each row's id in one to three bytes.
 */
#include "FindIndex.h"

#include "TextFold.h"
#include "TextHash.h"
#include "TwoThreads.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <thread>

namespace cardfind {

namespace {

// Values are copied into chunks of this size; a longer value gets a chunk of its own size.
constexpr std::size_t textChunk = 64 * 1024;

// A null value reads as empty text.
std::string_view text(const dataset::RawValue &value)
{
    return value.isNull ? std::string_view() : value.text;
}

// Builds the dictionary of one field while the rows are read, until its
// values turn out too many to be worth it.
class Interner
{
public:
    // The slot table starts at 1024, a power of two, which the probing relies on to mask hashes
    // into slots.
    Interner(int field, std::size_t limit, int rows)
        : m_dictionary(field), m_limit(limit), m_slots(1024, 0)
    {
        m_dictionary.reserveRows(rows);
    }

    const FindIndex::Dictionary &dictionary() const { return m_dictionary; }

    // Adds the value of the next row; false once there are more values than
    // the limit, or when nearly every value is one of its own (a phone
    // number, an address).
    bool add(std::string_view value)
    {
        constexpr std::size_t look = 16384;
        // Every 16384th non-empty value, the field gives up when its distinct values exceed nine
        // tenths of those seen: at 16384 seen, more than 14742. Empty values are interned but not
        // counted.
        if (!value.empty() && ++m_seen % look == 0 && m_dictionary.size() > m_seen / 10 * 9)
            return false;
        const long long id = intern(value);
        if (id < 0)
            return false;
        m_dictionary.appendId(std::uint32_t(id));
        return true;
    }

    // Takes the rows of the interner of the rows that follow; false when the
    // values together are more than the limit.
    bool append(const Interner &next, int rows)
    {
        const FindIndex::Dictionary &other = next.dictionary();
        // ids maps each value of next to its index here, so next's rows can be copied by lookup;
        // they follow this interner's rows in order.
        std::vector<std::uint32_t> ids(other.size());
        for (std::uint32_t id = 0; id < other.size(); ++id) {
            const long long here = intern(other.value(id));
            if (here < 0)
                return false;
            ids[id] = std::uint32_t(here);
        }
        for (int row = 0; row < rows; ++row)
            m_dictionary.appendId(ids[other.id(row)]);
        return true;
    }

    FindIndex::Dictionary take()
    {
        // The interner is not used after take.
        m_dictionary.shrink();
        return std::move(m_dictionary);
    }

private:
    // The value's index, added if new; -1 once there are more values than
    // the limit.
    long long intern(std::string_view value)
    {
        const std::size_t hash = hashText(value);
        // Each slot holds the hash's high 32 bits and the index plus one, so 0 marks a free slot
        // and the tag saves most text comparisons.
        const std::uint64_t tag = hash >> 32 << 32;
        std::size_t slot = hash & (m_slots.size() - 1);
        while (m_slots[slot] != 0) {
            if ((m_slots[slot] >> 32 << 32) == tag) {
                const std::uint32_t id = std::uint32_t(m_slots[slot]) - 1;
                if (m_dictionary.value(id) == value)
                    return id;
            }
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        // The limit bars only new values; a value already present is still found.
        if (m_dictionary.size() >= m_limit)
            return -1;
        const std::uint32_t id = m_dictionary.add(value);
        m_slots[slot] = tag | (id + 1);
        // The table is kept at most half full, so probing always meets a free slot: the 513th
        // value in 1024 slots doubles it to 2048.
        if (m_dictionary.size() * 2 > m_slots.size())
            grow();
        return id;
    }

    void grow()
    {
        std::vector<std::uint64_t> slots(m_slots.size() * 2, 0);
        for (const std::uint64_t entry : m_slots) {
            if (entry == 0)
                continue;
            const std::uint32_t id = std::uint32_t(entry) - 1;
            // Entries keep only the high half of the hash, so the slot is found again from the
            // value's text.
            std::size_t slot = hashText(m_dictionary.value(id)) & (slots.size() - 1);
            while (slots[slot] != 0)
                slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = entry;
        }
        m_slots.swap(slots);
    }

    FindIndex::Dictionary m_dictionary;
    std::size_t m_limit;
    std::size_t m_seen = 0;             // values not empty
    std::vector<std::uint64_t> m_slots; // hash's high half, then index + 1; 0 when free
};

} // namespace

std::uint32_t FindIndex::Dictionary::add(std::string_view value)
{
    // The rest of the current chunk is left unused when the value does not fit; chunks never move,
    // so earlier views stay valid.
    if (value.size() > m_textLeft) {
        const std::size_t size = std::max(textChunk, value.size());
        m_text.emplace_back(new char[size]);
        m_textFree = m_text.back().get();
        m_textLeft = size;
        m_textBytes += size;
    }
    // An empty value before the first chunk has nowhere to copy from or to.
    if (!value.empty())
        std::memcpy(m_textFree, value.data(), value.size());
    m_values.emplace_back(m_textFree, value.size());
    const TextFold &fold = TextFold::instance();
    std::uint8_t kinds = 0;
    // nextChar moves i past each character; a value's kinds are those of all its characters
    // together.
    for (std::size_t i = 0; i < value.size();)
        kinds |= fold.kind(nextChar(value, i));
    m_kinds.push_back(kinds);
    m_textFree += value.size();
    m_textLeft -= value.size();
    return std::uint32_t(m_values.size() - 1);
}

void FindIndex::Dictionary::reserveRows(int rows)
{
    m_ids.reserve(std::size_t(rows) * std::size_t(m_width));
}

void FindIndex::Dictionary::widen(int width)
{
    std::vector<std::uint8_t> ids;
    // Every row's id is rewritten low byte first at the new width, and the reserved room is scaled
    // to hold as many rows: a list at width 1 goes to width 2 when id 256 first appears.
    const std::size_t rows = m_ids.size() / std::size_t(m_width);
    ids.reserve(m_ids.capacity() / std::size_t(m_width) * std::size_t(width));
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint32_t id = this->id(int(row));
        for (int b = 0; b < width; ++b)
            ids.push_back(std::uint8_t(id >> (8 * b)));
    }
    m_ids.swap(ids);
    m_width = width;
}

void FindIndex::Dictionary::appendId(std::uint32_t id)
{
    // Ids below 256 take one byte, below 65536 two, else three.
    const int width = id < 0x100 ? 1 : id < 0x10000 ? 2 : 3;
    if (width > m_width)
        widen(width);
    for (int b = 0; b < m_width; ++b)
        m_ids.push_back(std::uint8_t(id >> (8 * b)));
}

void FindIndex::Dictionary::shrink()
{
    m_ids.shrink_to_fit();
    m_values.shrink_to_fit();
    m_kinds.shrink_to_fit();
}

void FindIndex::Dictionary::setId(int row, std::uint32_t id, bool insert)
{
    const int width = id < 0x100 ? 1 : id < 0x10000 ? 2 : 3;
    if (width > m_width)
        widen(width);
    // Widening comes first so that the row's offset uses the new width; an insert opens the row's
    // bytes with zeros before they are written.
    const std::size_t at = std::size_t(row) * std::size_t(m_width);
    if (insert)
        m_ids.insert(m_ids.begin() + std::ptrdiff_t(at), std::size_t(m_width), 0);
    for (int b = 0; b < m_width; ++b)
        m_ids[at + std::size_t(b)] = std::uint8_t(id >> (8 * b));
}

void FindIndex::Dictionary::removeRow(int row)
{
    // The row's value stays among the dictionary's values.
    const auto at = m_ids.begin() + std::ptrdiff_t(row) * m_width;
    m_ids.erase(at, at + m_width);
}

std::size_t FindIndex::Dictionary::bytes() const
{
    return m_values.capacity() * sizeof(std::string_view) + m_kinds.capacity() + m_textBytes +
           m_ids.capacity();
}

FindIndex::FindIndex(const FindFields &fields) : m_fields(fields) {}

std::unique_ptr<FindIndex> FindIndex::build(const dataset::RowStore &rows, const FindFields &fields,
                                            const std::atomic<bool> &stop)
{
    // The constructor is private, so the index is made with new here.
    std::unique_ptr<FindIndex> index(new FindIndex(fields));
    const int count = rows.rowCount();
    const int columns = rows.columnCount();
    // An empty list passes whatever its columns.
    if (count > 0 && columns < fields.columnsNeeded())
        throw std::invalid_argument("the rows lack the fields of a card");

    // A dictionary is worth it while a field has at most one distinct value
    // in sixteen rows; small lists are read whole. Each thread reads half of
    // the rows for every field, and the halves' dictionaries are then joined.
    constexpr int smallList = 4096;
    std::vector<std::unique_ptr<Dictionary>> dictionaries(FindFields::count);
    // Below 4096 rows no dictionary is built and every field is raw.
    if (count >= smallList) {
        const int middle = count / 2;
        // With 100000 rows, the halves are rows 0 to 49999 and 50000 to 99999, and each field may
        // hold 6250 distinct values.
        const std::size_t limit = std::size_t(count) / 16;
        std::vector<std::unique_ptr<Interner>> halves[2];
        const auto work = [&](int half) {
            const int first = half == 0 ? 0 : middle;
            const int end = half == 0 ? middle : count;
            std::vector<std::unique_ptr<Interner>> &interners = halves[half];
            for (int field = 0; field < FindFields::count; ++field)
                interners.push_back(std::make_unique<Interner>(field, limit, end - first));
            std::vector<dataset::RawValue> values(static_cast<std::size_t>(columns));
            for (int row = first; row < end; ++row) {
                // Stop is looked at once every 4096 rows.
                if ((row & 0xFFF) == 0 && stop)
                    return;
                rows.readRow(row, values.data());
                for (int field = 0; field < FindFields::count; ++field) {
                    std::unique_ptr<Interner> &interner = interners[std::size_t(field)];
                    // An interner that gives up is dropped, and its field is read no further in
                    // this half.
                    if (interner && !interner->add(text(values[std::size_t(fields.column(field))])))
                        interner.reset();
                }
            }
        };
        // The helper reads the second half while this thread reads the first.
        std::thread helper(work, 1);
        work(0);
        helper.join();
        if (stop)
            return nullptr;
        for (int field = 0; field < FindFields::count; ++field) {
            std::unique_ptr<Interner> &first = halves[0][std::size_t(field)];
            const std::unique_ptr<Interner> &second = halves[1][std::size_t(field)];
            // A field keeps a dictionary only when both halves kept theirs and their values
            // together stay within the limit.
            if (first && second && first->append(*second, count - middle))
                dictionaries[std::size_t(field)] = std::make_unique<Dictionary>(first->take());
            // Each first-half interner is freed here; the second halves go when halves leaves
            // scope.
            first.reset();
        }
    }
    // The interners of the fields left without a dictionary leave the heap
    // full of freed blocks of many sizes, on both threads' arenas: they are
    // handed back before the summaries take their place.
    malloc_trim(0);
    // Dictionaries keep the fields' order; m_rawFields lists the rest, which summarise reads.
    for (int field = 0; field < FindFields::count; ++field) {
        if (dictionaries[std::size_t(field)])
            index->m_dictionaries.push_back(std::move(*dictionaries[std::size_t(field)]));
        else
            index->m_rawFields.push_back(field);
    }

    static_assert(sizeof(Summary) == 16, "a million summaries take 16 MB");
    // Sized before the threads start, so each writes only its own rows' slots.
    index->m_summaries.resize(std::size_t(count));
    onTwoThreads(count, 8192, [&](int first, int end) {
        // A set stop leaves the remaining rows unsummarised, and build returns nullptr below.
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
    CharBits chars;
    std::uint64_t phone = 0;
    std::uint64_t kinds = 0;
    // Only raw fields are summarised; dictionary fields are searched through their values.
    for (const int field : m_rawFields) {
        const std::string_view value = text(values[m_fields.column(field)]);
        const bool isPhone = m_fields.kind(field) == FieldKind::Phone;
        char previousDigit = 0;
        for (std::size_t i = 0; i < value.size();) {
            char32_t folded;
            const unsigned char byte = static_cast<unsigned char>(value[i]);
            if (byte < 0x80) {
                // ASCII is lowered here without TextFold; only characters beyond ASCII add kinds.
                folded = byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
                ++i;
            } else {
                const char32_t c = nextChar(value, i);
                folded = fold.fold(c);
                kinds |= fold.kind(c);
            }
            // Digits of phone fields go to the phone bits only; previousDigit outlives separators,
            // so 13-8 gives the digits 1, 3 and 8 and the pairs 13 and 38.
            if (isPhone && folded >= '0' && folded <= '9') {
                phone |= CharBits::phoneDigit(char(folded));
                if (previousDigit)
                    phone |= CharBits::phonePair(previousDigit, char(folded));
                previousDigit = char(folded);
            } else {
                chars.add(folded);
            }
        }
    }
    // The low three kind bits land in ascii's bits 61 to 63, which kinds() reads back.
    chars.ascii |= kinds << CharBits::freeShift;
    return Summary(chars, phone);
}

void FindIndex::addRow(const dataset::RowStore &rows, int row, bool insert)
{
    std::vector<dataset::RawValue> values(static_cast<std::size_t>(rows.columnCount()));
    rows.readRow(row, values.data());
    for (Dictionary &dictionary : m_dictionaries) {
        // The new value is appended without a lookup, so repeated edits may leave the same value
        // more than once.
        const std::uint32_t id =
            dictionary.add(text(values[std::size_t(m_fields.column(dictionary.field()))]));
        dictionary.setId(row, id, insert);
    }
    // The store must already hold the change, since the row is read back from it.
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

// Drops the row's id in every dictionary and its summary, shifting later rows down by one.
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
