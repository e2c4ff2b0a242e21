#include "CardSort.h"

#include "PinyinCollation.h"
#include "RowStore.h"
#include "Surnames.h"
#include "TextHash.h"
#include "TwoThreads.h"
#include "Utf8.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <malloc.h>
#include <thread>

namespace cardfind {

namespace {

constexpr std::uint32_t noValue = std::numeric_limits<std::uint32_t>::max();

// The distinct values of a field, while they repeat enough to be worth
// sorting once each: nearly all distinct (phone numbers, addresses) or more
// than one in four rows gives up. The values are copied together: each row's
// value is compared with one of them, which stays in the cache, instead of
// with an earlier row's value anywhere in the rows' memory.
class Distinct
{
public:
    explicit Distinct(std::size_t limit) : m_limit(limit), m_slots(1024, 0) {}

    // The index of a value (not empty), or noValue once giving up.
    std::uint32_t add(std::string_view value)
    {
        constexpr std::size_t look = 16384;
        if (++m_seen % look == 0 && m_places.size() > m_seen / 10 * 9)
            return noValue;
        return intern(value);
    }

    // The index of a value, or noValue when it would be one too many.
    std::uint32_t intern(std::string_view value)
    {
        const std::size_t hash = hashText(value);
        const std::uint64_t tag = hash >> 32 << 32;
        std::size_t slot = hash & (m_slots.size() - 1);
        while (m_slots[slot] != 0) {
            if ((m_slots[slot] >> 32 << 32) == tag) {
                const std::uint32_t id = std::uint32_t(m_slots[slot]) - 1;
                if (this->value(id) == value)
                    return id;
            }
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        if (m_places.size() >= m_limit)
            return noValue;
        m_places.push_back({std::uint32_t(m_bytes.size()), std::uint32_t(value.size())});
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        m_slots[slot] = tag | m_places.size();
        if (m_places.size() * 2 > m_slots.size())
            grow();
        return std::uint32_t(m_places.size() - 1);
    }
    std::size_t size() const { return m_places.size(); }
    std::string_view value(std::uint32_t id) const
    {
        return std::string_view(m_bytes.data() + m_places[id].offset, m_places[id].length);
    }

private:
    struct Place
    {
        std::uint32_t offset;
        std::uint32_t length;
    };

    void grow()
    {
        std::vector<std::uint64_t> slots(m_slots.size() * 2, 0);
        for (const std::uint64_t entry : m_slots) {
            if (entry == 0)
                continue;
            std::size_t slot = hashText(value(std::uint32_t(entry) - 1)) & (slots.size() - 1);
            while (slots[slot] != 0)
                slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = entry;
        }
        m_slots.swap(slots);
    }

    std::size_t m_limit;
    std::size_t m_seen = 0;
    std::vector<std::uint64_t> m_slots; // hash's high half, then index + 1; 0 when free
    std::vector<char> m_bytes;          // the values one after another
    std::vector<Place> m_places;        // of each value in m_bytes
};

} // namespace

// One value being sorted: its next two weights from where the sort has got
// to (0 past the end), and where the weights after them are. 24 bytes: a
// value is sorted by its first 2047 bytes (more than any field holds).
struct CardSort::Item
{
    static constexpr std::uint16_t most = 0x7FF;
    enum : std::uint16_t
    {
        Pooled = 0x800, // the weights are worked out already (a surname read otherwise)
        Start = 0x1000, // begins a run of equal values, once sorted
    };

    std::uint64_t key;    // two weights, the first in the high half
    const void *data;     // the value's UTF-8 bytes, or its weights when pooled
    std::uint32_t id;     // the row, or the index of a distinct value
    std::uint16_t cursor; // the unit (or pooled weight) the next weights come from,
                          // and above bit 11 the next weight's place within it
    std::uint16_t bits;   // the length (bytes, or weights when pooled), and the flags

    std::size_t at() const { return cursor & most; }
    std::size_t sub() const { return cursor >> 11; }
    void setCursor(std::size_t at, std::size_t sub) { cursor = std::uint16_t(at | sub << 11); }
    std::size_t length() const { return bits & most; }
    bool pooled() const { return bits & Pooled; }
    bool starts() const { return bits & Start; }
};

// Multikey quicksort (Bentley and Sedgewick) of the items by their weights,
// two at a time, equal ones by id, marking where each run of equal values
// starts. The large ranges are split on this thread, the rows' values read on
// two; the ranges they fall into are then sorted on two.
class CardSort::Sorter
{
public:
    // The weights that occur in the values being sorted, numbered in their
    // order from 1: a key holds as many such numbers as their bits allow (16
    // digits of a phone number, five Chinese characters), at least twice as
    // many as weights. Gathered while the items are made.
    class Ranks
    {
    public:
        explicit Ranks(const PinyinCollation &collation)
            : m_collation(collation), m_seen(0x10000, false)
        {
        }
        void gather(std::string_view text)
        {
            for (std::size_t at = 0; at < text.size();) {
                std::size_t next = at;
                const char32_t c = nextChar(text, next);
                if (!m_collation.mayStartUnit(c) && m_collation.singleWeight(c)) {
                    m_seen[c] = true;
                    at = next;
                    continue;
                }
                const PinyinCollation::Unit unit = m_collation.unitAt(text, at);
                if (unit.bytes == next - at && unit.end - unit.begin == 1 &&
                    m_collation.singleWeight(c))
                    m_seen[c] = true; // a character that begins units, here alone
                else
                    gather(unit.begin, unit.end);
                at += unit.bytes;
            }
        }
        // Takes in what another gathered.
        void absorb(const Ranks &other)
        {
            for (char32_t c = 0; c < 0x10000; ++c)
                if (other.m_seen[c])
                    m_seen[c] = true;
            gather(other.m_other.data(), other.m_other.data() + other.m_other.size());
        }
        void gather(const std::uint32_t *begin, const std::uint32_t *end)
        {
            m_other.insert(m_other.end(), begin, end);
            if (m_other.size() >= m_compact) {
                std::sort(m_other.begin(), m_other.end());
                m_other.erase(std::unique(m_other.begin(), m_other.end()), m_other.end());
                m_compact = std::max<std::size_t>(m_compact, 2 * m_other.size());
            }
        }
        // Numbers the weights; false when there are too many for 16 bits.
        bool number()
        {
            std::vector<std::uint32_t> weights = std::move(m_other);
            for (char32_t c = 0; c < 0x10000; ++c)
                if (m_seen[c])
                    weights.push_back(m_collation.singleWeight(c));
            std::sort(weights.begin(), weights.end());
            weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
            if (weights.size() >= 0xFFFF)
                return false;
            m_weights = std::move(weights);
            m_rankOf.assign(0x10000, 0);
            for (char32_t c = 0; c < 0x10000; ++c)
                if (m_seen[c])
                    m_rankOf[c] = rank(m_collation.singleWeight(c));
            m_seen = {};
            return true;
        }
        // The rank of a character of one weight that begins no unit of
        // several (0 for others).
        std::uint16_t rankOf(char32_t c) const { return c < 0x10000 ? m_rankOf[c] : 0; }
        // The bits a rank takes in a key (0 is the end of a value).
        int bits() const
        {
            int bits = 1;
            while ((std::size_t(1) << bits) <= m_weights.size())
                ++bits;
            return bits;
        }
        std::uint16_t rank(std::uint32_t weight) const
        {
            return std::uint16_t(std::lower_bound(m_weights.begin(), m_weights.end(), weight) -
                                 m_weights.begin() + 1);
        }

    private:
        const PinyinCollation &m_collation;
        std::vector<bool> m_seen;           // BMP characters of one weight met
        std::vector<std::uint32_t> m_other; // the weights of everything else met
        std::size_t m_compact = 4096;       // m_other's size that calls for dropping repeats
        std::vector<std::uint32_t> m_weights;
        std::vector<std::uint16_t> m_rankOf;
    };

    // Ranks may be null: the keys then hold two weights instead of ranks.
    Sorter(const PinyinCollation &collation, const Ranks *ranks, std::vector<Item> &items)
        : m_collation(collation), m_ranks(ranks), m_items(items),
          m_bits(ranks ? ranks->bits() : 32), m_parts(64 / m_bits),
          m_endMask((std::uint64_t(1) << m_bits) - 1)
    {
    }

    bool sort(const std::atomic<bool> &stop)
    {
        advance(0, m_items.size());
        const std::size_t large = std::max<std::size_t>(4096, m_items.size() / 32);
        std::vector<Range> smaller;
        if (!sortRange({0, m_items.size()}, large, &smaller, stop))
            return false;
        std::atomic<bool> stopped{false};
        onTwoThreads(int(smaller.size()), 1, [&](int first, int end) {
            for (int r = first; r < end; ++r)
                if (!sortRange(smaller[std::size_t(r)], 0, nullptr, stop))
                    stopped = true;
        });
        return !stopped;
    }

private:
    struct Range
    {
        std::size_t first;
        std::size_t end;
    };

    // The next weight of an item; 0 at its end.
    std::uint32_t next(Item &item) const
    {
        std::size_t at = item.at();
        if (item.pooled()) {
            if (at >= item.length())
                return 0;
            item.setCursor(at + 1, 0);
            return static_cast<const std::uint32_t *>(item.data)[at];
        }
        const std::string_view text(static_cast<const char *>(item.data), item.length());
        std::size_t sub = item.sub();
        while (at < text.size()) {
            const PinyinCollation::Unit unit = m_collation.unitAt(text, at);
            const std::size_t size = std::size_t(unit.end - unit.begin);
            if (sub < size) {
                const std::uint32_t weight = unit.begin[sub++];
                if (sub == size)
                    item.setCursor(at + unit.bytes, 0);
                else
                    item.setCursor(at, sub);
                return weight;
            }
            at += unit.bytes; // a unit of no weight
            sub = 0;
        }
        item.setCursor(at, 0);
        return 0;
    }

    // The rank of an item's next weight; 0 at its end.
    std::uint16_t nextRank(Item &item) const
    {
        if (!item.pooled() && item.sub() == 0 && item.at() < item.length()) {
            const std::string_view text(static_cast<const char *>(item.data), item.length());
            std::size_t after = item.at();
            const char32_t c = nextChar(text, after);
            const std::uint16_t rank = m_collation.mayStartUnit(c) ? 0 : m_ranks->rankOf(c);
            if (rank) {
                item.setCursor(after, 0);
                return rank;
            }
        }
        const std::uint32_t weight = next(item);
        return weight ? m_ranks->rank(weight) : 0;
    }

    // The next step of an item: a rank or a weight.
    std::uint32_t step(Item &item) const { return m_ranks ? nextRank(item) : next(item); }

    // Moves an item to its next key.
    void refill(Item &item) const
    {
        if (!m_ranks) {
            const std::uint32_t first = next(item);
            const std::uint32_t second = first ? next(item) : 0;
            item.key = std::uint64_t(first) << 32 | second;
            return;
        }
        std::uint64_t key = 0;
        for (int k = 0; k < m_parts; ++k) {
            const std::uint16_t rank = nextRank(item);
            key = key << m_bits | rank;
            if (rank == 0) {
                key <<= m_bits * (m_parts - 1 - k);
                break;
            }
        }
        item.key = key;
    }

    static void prefetch(const Item &item)
    {
        __builtin_prefetch(static_cast<const char *>(item.data) +
                           (item.pooled() ? item.at() * 4 : item.at()));
    }

    // Moves the items of [first, end) on, many of them on two threads. Their
    // values lie all over the rows' memory: fetch a few items ahead.
    void advance(std::size_t first, std::size_t end)
    {
        const auto run = [this](std::size_t from, std::size_t to) {
            constexpr std::size_t ahead = 16;
            for (std::size_t k = from; k < to; ++k) {
                if (k + ahead < to)
                    prefetch(m_items[k + ahead]);
                refill(m_items[k]);
            }
        };
        constexpr std::size_t slice = 16384;
        if (end - first < 4 * slice) {
            run(first, end);
            return;
        }
        onTwoThreads(int((end - first + slice - 1) / slice), 1, [&](int from, int to) {
            run(first + std::size_t(from) * slice, std::min(end, first + std::size_t(to) * slice));
        });
    }

    // Sorts range; with smaller, any range it falls into that is no larger
    // than large goes there instead.
    bool sortRange(Range range, std::size_t large, std::vector<Range> *smaller,
                   const std::atomic<bool> &stop)
    {
        std::vector<Range> ranges{range};
        const auto keep = [&](Range part) {
            if (smaller && part.end - part.first <= large)
                smaller->push_back(part);
            else
                ranges.push_back(part);
        };
        int rounds = 0;
        while (!ranges.empty()) {
            if (++rounds % 256 == 0 && stop)
                return false;
            std::size_t first = ranges.back().first;
            std::size_t end = ranges.back().end;
            ranges.pop_back();
            for (;;) {
                const std::size_t size = end - first;
                if (size <= 16) {
                    sortFew(first, end);
                    break;
                }
                if (smaller && size <= large) {
                    smaller->push_back({first, end});
                    break;
                }
                const std::uint64_t pivot = medianKey(first, first + size / 2, end - 1);
                std::size_t less = first;
                std::size_t i = first;
                std::size_t greater = end;
                while (i < greater) {
                    const std::uint64_t key = m_items[i].key;
                    if (key < pivot)
                        std::swap(m_items[less++], m_items[i++]);
                    else if (key > pivot)
                        std::swap(m_items[i], m_items[--greater]);
                    else
                        ++i;
                }
                if (less > first)
                    keep({first, less});
                if (end > greater)
                    keep({greater, end});
                if ((pivot & m_endMask) == 0) {
                    // Equal to their ends: one run, in the rows' order.
                    std::sort(m_items.begin() + std::ptrdiff_t(less),
                              m_items.begin() + std::ptrdiff_t(greater),
                              [](const Item &a, const Item &b) { return a.id < b.id; });
                    m_items[less].bits |= Item::Start;
                    break;
                }
                advance(less, greater);
                first = less;
                end = greater;
            }
        }
        return true;
    }

    std::uint64_t medianKey(std::size_t a, std::size_t b, std::size_t c) const
    {
        const std::uint64_t x = m_items[a].key;
        const std::uint64_t y = m_items[b].key;
        const std::uint64_t z = m_items[c].key;
        return std::max(std::min(x, y), std::min(std::max(x, y), z));
    }

    // Sorts a few items: by their keys, and those whose keys are equal and
    // go on by the rest of their weights.
    void sortFew(std::size_t first, std::size_t end)
    {
        const auto begin = m_items.begin() + std::ptrdiff_t(first);
        for (auto i = begin + 1; i < m_items.begin() + std::ptrdiff_t(end); ++i) {
            const Item item = *i;
            auto j = i;
            for (; j > begin &&
                   (j[-1].key > item.key || (j[-1].key == item.key && j[-1].id > item.id));
                 --j)
                *j = j[-1];
            *j = item;
        }
        for (std::size_t i = first; i < end;) {
            std::size_t same = i + 1;
            while (same < end && m_items[same].key == m_items[i].key)
                ++same;
            if (same - i > 1 && (m_items[i].key & m_endMask) != 0)
                sortRest(i, same);
            else
                m_items[i].bits |= Item::Start;
            i = same;
        }
    }

    // Sorts a few items of equal keys by the rest of their weights, read once
    // each; equal ones stay in the order of their ids.
    void sortRest(std::size_t first, std::size_t end)
    {
        const std::size_t count = end - first;
        thread_local std::vector<std::uint32_t> weights;
        thread_local std::vector<std::size_t> starts;
        weights.clear();
        starts.clear();
        for (std::size_t i = first; i < end; ++i)
            prefetch(m_items[i]);
        for (std::size_t i = first; i < end; ++i) {
            starts.push_back(weights.size());
            Item item = m_items[i];
            for (std::uint32_t weight = step(item); weight != 0; weight = step(item))
                weights.push_back(weight);
        }
        starts.push_back(weights.size());
        const auto compare = [&](std::size_t a, std::size_t b) {
            const auto aFirst = weights.begin() + std::ptrdiff_t(starts[a]);
            const auto aEnd = weights.begin() + std::ptrdiff_t(starts[a + 1]);
            const auto bFirst = weights.begin() + std::ptrdiff_t(starts[b]);
            const auto bEnd = weights.begin() + std::ptrdiff_t(starts[b + 1]);
            const auto [aAt, bAt] = std::mismatch(aFirst, aEnd, bFirst, bEnd);
            if (aAt == aEnd)
                return bAt == bEnd ? 0 : -1;
            if (bAt == bEnd)
                return 1;
            return *aAt < *bAt ? -1 : 1;
        };
        // The items come in the order of their ids.
        std::size_t order[16];
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t j = k;
            for (; j > 0 && compare(k, order[j - 1]) < 0; --j)
                order[j] = order[j - 1];
            order[j] = k;
        }
        Item sorted[16];
        for (std::size_t k = 0; k < count; ++k) {
            sorted[k] = m_items[first + order[k]];
            if (k == 0 || compare(order[k - 1], order[k]) != 0)
                sorted[k].bits |= Item::Start;
        }
        std::copy(sorted, sorted + count, m_items.begin() + std::ptrdiff_t(first));
    }

    const PinyinCollation &m_collation;
    const Ranks *m_ranks;
    std::vector<Item> &m_items;
    const int m_bits;              // of a rank or weight in a key
    const int m_parts;             // ranks or weights in a key
    const std::uint64_t m_endMask; // the last part of a key, 0 once past the end
};

CardSort::CardSort(const dataset::RowStore &rows, const FindFields &fields)
    : m_rows(rows), m_fields(fields)
{
}

CardSort::~CardSort() = default;

std::shared_ptr<const std::vector<int>> CardSort::order(int field, bool descending,
                                                        const std::atomic<bool> &stop)
{
    if (field != m_field || !m_ascending) {
        reset();
        const bool sorted = sortAscending(field, stop);
        // The sort's work memory is freed in pieces of many sizes, on this
        // thread and the helpers: the heap hands the pages back at once
        // instead of keeping them for later allocations.
        malloc_trim(0);
        if (!sorted)
            return nullptr;
    }
    return descending ? this->descending() : m_ascending;
}

bool CardSort::sortAscending(int field, const std::atomic<bool> &stop)
{
    static_assert(sizeof(Item) == 24, "a million items take 24 MB");
    if (!m_collation)
        m_collation = std::make_unique<PinyinCollation>();
    const PinyinCollation &collation = *m_collation;
    const int count = m_rows.rowCount();
    const int column = m_fields.column(field);

    // A name that begins with a surname read otherwise sorts as the surname's
    // reading says: its weights are worked out here.
    struct Reading
    {
        std::string surname;
        std::vector<std::uint32_t> weights;
    };
    std::vector<Reading> readings;
    if (field == FindFields::name) {
        for (const Surname &surname : surnames()) {
            Reading reading;
            for (const char32_t c : surname.name)
                appendUtf8(reading.surname, c);
            std::string sortsAs;
            for (const char32_t c : surname.sortsAs)
                appendUtf8(sortsAs, c);
            collation.appendWeights(sortsAs, reading.weights);
            readings.push_back(std::move(reading));
        }
        std::sort(readings.begin(), readings.end(), [](const Reading &a, const Reading &b) {
            return a.surname.size() > b.surname.size();
        });
    }
    // Makes the item of a value; a name with a surname read otherwise gets
    // its weights in pool at once.
    const auto makeItem = [&](std::string_view value, std::uint32_t id, Sorter::Ranks &ranks,
                              std::vector<std::uint32_t> &pool) {
        std::size_t length = std::min<std::size_t>(value.size(), Item::most);
        while (length < value.size() && (value[length] & 0xC0) == 0x80)
            --length; // not within a character
        const std::string_view text = value.substr(0, length);
        Item item{0, text.data(), id, 0, std::uint16_t(text.size())};
        for (const Reading &reading : readings) {
            if (text.substr(0, reading.surname.size()) == reading.surname) {
                const std::size_t start = pool.size();
                pool.insert(pool.end(), reading.weights.begin(), reading.weights.end());
                collation.appendWeights(text.substr(reading.surname.size()), pool);
                item.bits = std::uint16_t(std::min<std::size_t>(pool.size() - start, Item::most) |
                                          Item::Pooled);
                item.data = reinterpret_cast<const void *>(start); // placed once pool is done
                ranks.gather(pool.data() + start, pool.data() + pool.size());
                return item;
            }
        }
        ranks.gather(text);
        return item;
    };
    const auto placePooled = [](Item *first, Item *end, const std::vector<std::uint32_t> &pool) {
        for (Item *item = first; item != end; ++item)
            if (item->pooled())
                item->data = pool.data() + reinterpret_cast<std::size_t>(item->data);
    };
    const auto valueOf = [&](int row) {
        const dataset::RawValue value = m_rows.value(row, column);
        return value.isNull ? std::string_view() : value.text;
    };

    // Repeating values are sorted once each, and the rows then placed by
    // them; else each row's value is sorted. Each thread reads half of the
    // rows for their distinct values; the halves are then joined.
    const int middle = count / 2;
    Distinct distinct[2] = {Distinct(std::size_t(count) / 4), Distinct(std::size_t(count) / 4)};
    std::vector<std::uint32_t> halfIds[2];
    bool repeats[2] = {true, true};
    {
        std::thread helper([&] {
            for (int row = middle; row < count && repeats[1] && !stop; ++row) {
                const std::string_view value = valueOf(row);
                halfIds[1].push_back(value.empty() ? noValue : distinct[1].add(value));
                repeats[1] = value.empty() || halfIds[1].back() != noValue;
            }
        });
        for (int row = 0; row < middle && repeats[0] && !stop; ++row) {
            const std::string_view value = valueOf(row);
            halfIds[0].push_back(value.empty() ? noValue : distinct[0].add(value));
            repeats[0] = value.empty() || halfIds[0].back() != noValue;
        }
        helper.join();
    }
    if (stop)
        return false;
    bool repeating = repeats[0] && repeats[1];
    std::vector<std::uint32_t> ids = std::move(halfIds[0]);
    if (repeating) {
        std::vector<std::uint32_t> joined(distinct[1].size());
        for (std::size_t id = 0; id < joined.size() && repeating; ++id) {
            joined[id] = distinct[0].intern(distinct[1].value(std::uint32_t(id)));
            repeating = joined[id] != noValue;
        }
        for (const std::uint32_t id : halfIds[1])
            ids.push_back(id == noValue ? noValue : joined[id]);
    }
    halfIds[1] = {};

    std::vector<Item> items;
    std::vector<int> empty;
    Sorter::Ranks ranks(collation);
    std::vector<std::uint32_t> pool;
    std::vector<std::vector<std::uint32_t>> pools; // of each slice of rows
    if (repeating) {
        items.reserve(distinct[0].size());
        for (std::uint32_t id = 0; id < distinct[0].size(); ++id)
            items.push_back(makeItem(distinct[0].value(id), id, ranks, pool));
        placePooled(items.data(), items.data() + items.size(), pool);
    } else {
        // On two threads, a slice of rows at a time; the empty values are
        // taken out after.
        ids = {};
        constexpr int slice = 16384;
        const std::size_t slices = std::size_t(count + slice - 1) / slice;
        items.resize(std::size_t(count));
        std::vector<Sorter::Ranks> sliceRanks(slices, Sorter::Ranks(collation));
        pools.resize(slices);
        onTwoThreads(count, slice, [&](int first, int end) {
            const std::size_t at = std::size_t(first / slice);
            for (int row = first; row < end && !stop; ++row) {
                const std::string_view value = valueOf(row);
                items[std::size_t(row)] =
                    value.empty() ? Item{0, nullptr, std::uint32_t(row), 0, 0}
                                  : makeItem(value, std::uint32_t(row), sliceRanks[at], pools[at]);
            }
            placePooled(items.data() + first, items.data() + end, pools[at]);
        });
        if (stop)
            return false;
        std::size_t kept = 0;
        for (const Item &item : items) {
            if (item.data)
                items[kept++] = item;
            else
                empty.push_back(int(item.id));
        }
        items.resize(kept);
        for (const Sorter::Ranks &each : sliceRanks)
            ranks.absorb(each);
    }
    const bool ranked = ranks.number();
    Sorter sorter(collation, ranked ? &ranks : nullptr, items);
    if (!sorter.sort(stop))
        return false;

    auto rows = std::make_shared<std::vector<int>>();
    rows->reserve(std::size_t(count));
    std::vector<std::uint64_t> starts;
    if (repeating) {
        // Each distinct value's run; the rows by run, in their own order.
        std::vector<std::uint32_t> run(items.size());
        std::uint32_t runs = 0;
        for (const Item &item : items)
            run[item.id] = item.starts() ? runs++ : runs - 1;
        std::vector<std::size_t> place(std::size_t(runs) + 1, 0);
        for (const std::uint32_t id : ids)
            if (id != noValue)
                ++place[run[id] + 1];
        for (std::size_t r = 1; r <= runs; ++r)
            place[r] += place[r - 1];
        const std::size_t valued = place[runs];
        rows->resize(valued);
        starts.assign((valued + 63) / 64, 0);
        for (std::uint32_t r = 0; r < runs; ++r)
            if (place[r] < valued)
                starts[place[r] / 64] |= 1ull << (place[r] % 64);
        for (int row = 0; row < count; ++row) {
            const std::uint32_t id = ids[std::size_t(row)];
            if (id != noValue)
                (*rows)[place[run[id]]++] = row;
        }
        for (int row = 0; row < count; ++row)
            if (ids[std::size_t(row)] == noValue)
                rows->push_back(row);
        m_valued = valued;
    } else {
        starts.assign((items.size() + 63) / 64, 0);
        for (std::size_t i = 0; i < items.size(); ++i) {
            rows->push_back(int(items[i].id));
            if (items[i].starts())
                starts[i / 64] |= 1ull << (i % 64);
        }
        m_valued = items.size();
        items = {};
        rows->insert(rows->end(), empty.begin(), empty.end());
    }
    m_field = field;
    m_ascending = std::move(rows);
    m_starts = std::move(starts);
    return true;
}

std::shared_ptr<const std::vector<int>> CardSort::descending() const
{
    const std::vector<int> &ascending = *m_ascending;
    auto rows = std::make_shared<std::vector<int>>();
    rows->reserve(ascending.size());
    std::size_t end = m_valued;
    for (std::size_t i = m_valued; i-- > 0;) {
        if (m_starts[i / 64] >> (i % 64) & 1) {
            rows->insert(rows->end(), ascending.begin() + std::ptrdiff_t(i),
                         ascending.begin() + std::ptrdiff_t(end));
            end = i;
        }
    }
    rows->insert(rows->end(), ascending.begin() + std::ptrdiff_t(m_valued), ascending.end());
    return rows;
}

void CardSort::reset()
{
    m_field = -1;
    m_ascending.reset();
    m_starts = {};
    m_valued = 0;
}

std::size_t CardSort::bytes() const
{
    return (m_ascending ? m_ascending->capacity() * sizeof(int) : 0) +
           m_starts.capacity() * sizeof(std::uint64_t);
}

} // namespace cardfind
