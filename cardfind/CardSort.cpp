#include "CardSort.h"

#include "PinyinCollation.h"
#include "RowStore.h"
#include "Surnames.h"
#include "TextHash.h"
#include "TwoThreads.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace cardfind {

namespace {

constexpr std::uint32_t noValue = std::numeric_limits<std::uint32_t>::max();

// Whole pages from the system for the sort's large arrays, handed back as
// soon as they are freed (the heap would keep them, and mix them with small
// blocks that keep them from being handed back later).
template <typename T> struct PageAllocator
{
    using value_type = T;
    PageAllocator() = default;
    template <typename U> PageAllocator(const PageAllocator<U> &) {}
    T *allocate(std::size_t n)
    {
        void *pages = mmap(nullptr, std::max<std::size_t>(n * sizeof(T), 1), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T *>(pages);
    }
    void deallocate(T *pages, std::size_t n)
    {
        munmap(pages, std::max<std::size_t>(n * sizeof(T), 1));
    }
    bool operator==(const PageAllocator &) const { return true; }
    bool operator!=(const PageAllocator &) const { return false; }
};

// An array of n values left as they are, each page taking memory once
// written.
template <typename T> class PageArray
{
public:
    explicit PageArray(std::size_t n) : m_size(n), m_data(PageAllocator<T>().allocate(n)) {}
    ~PageArray() { PageAllocator<T>().deallocate(m_data, m_size); }
    PageArray(const PageArray &) = delete;
    PageArray &operator=(const PageArray &) = delete;
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }

private:
    std::size_t m_size;
    T *m_data;
};

// Hands back the whole pages within [first, end), which are not read again.
void releasePages(const void *first, const void *end)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(first) + page - 1) / page * page;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

// The distinct values of a field, while they repeat enough to be worth
// sorting once each: nearly all distinct (phone numbers, addresses) or more
// than one in four rows gives up. The values are copied together: each row's
// value is compared with one of them, which stays in the cache, instead of
// with an earlier row's value anywhere in the rows' memory. Its arrays take
// whole pages: the helper thread's heap would keep them resident once freed.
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
        m_places.push_back({copy(value), std::uint32_t(value.size())});
        m_slots[slot] = tag | m_places.size();
        if (m_places.size() * 2 > m_slots.size())
            grow();
        return std::uint32_t(m_places.size() - 1);
    }
    std::size_t size() const { return m_places.size(); }
    std::string_view value(std::uint32_t id) const
    {
        const Place place = m_places[id];
        if (place.length == 0)
            return {};
        return std::string_view(&(*m_chunks[place.offset >> 16])[place.offset & 0xFFFF],
                                place.length);
    }

private:
    struct Place
    {
        std::uint32_t offset; // the chunk's index, then 16 bits of place in it
        std::uint32_t length;
    };

    // Copies a value into the chunks, each of 64 KiB but for a longer
    // value's own: they never move, and waste at most their ends.
    std::uint32_t copy(std::string_view value)
    {
        constexpr std::size_t chunk = 1 << 16;
        if (value.empty())
            return 0;
        if (value.size() > chunk - m_chunkUsed) {
            m_chunks.push_back(std::make_unique<PageArray<char>>(std::max(chunk, value.size())));
            m_chunkUsed = 0;
        }
        std::memcpy(m_chunks.back()->begin() + m_chunkUsed, value.data(), value.size());
        const std::uint32_t offset = std::uint32_t((m_chunks.size() - 1) << 16 | m_chunkUsed);
        m_chunkUsed = std::min(chunk, m_chunkUsed + value.size());
        return offset;
    }

    void grow()
    {
        Slots slots(m_slots.size() * 2, 0);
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
    using Slots = std::vector<std::uint64_t, PageAllocator<std::uint64_t>>;
    Slots m_slots; // hash's high half, then index + 1; 0 when free
    std::vector<std::unique_ptr<PageArray<char>>> m_chunks; // the values' bytes
    std::size_t m_chunkUsed = 1 << 16;                      // of the last chunk
    std::vector<Place, PageAllocator<Place>> m_places;      // of each value in m_chunks
};

} // namespace

// One value being sorted: a key of its next steps from where the sort has
// got to (see Sorter), and its row or the index of its distinct value. 12
// bytes, so that a million take 11 MiB; the rest of a value is read again
// from the rows only when keys are equal.
struct CardSort::Item
{
    static constexpr std::uint32_t start = 0x80000000u; // begins a run of equal values, once sorted

    std::uint32_t high; // the key's high half
    std::uint32_t low;
    std::uint32_t bits; // the id, and start

    std::uint64_t key() const { return std::uint64_t(high) << 32 | low; }
    void setKey(std::uint64_t key)
    {
        high = std::uint32_t(key >> 32);
        low = std::uint32_t(key);
    }
    std::uint32_t id() const { return bits & ~start; }
    bool starts() const { return bits & start; }
};

// Sorts the items by their values' weights: MSD radix sort of their keys,
// eight bits at a time from the highest bit where they differ; items of equal
// keys are given the next key of their values and sorted again, until their
// values end, and then keep the order of their ids. The large ranges are
// split on this thread; the ranges they fall into are sorted on two.
class CardSort::Sorter
{
public:
    using Items = std::vector<Item, PageAllocator<Item>>;

    // The weights that occur in the values being sorted, numbered in their
    // order from 1: a key holds as many such numbers as their bits allow (16
    // digits of a phone number, five Chinese characters), at least twice as
    // many as weights. Gathered from every value before the keys are made.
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
        // Numbers the weights gathered so far, with those numbered before;
        // false when there are too many for 16 bits.
        bool number()
        {
            std::vector<std::uint32_t> weights = std::move(m_other);
            m_other = {};
            weights.insert(weights.end(), m_weights.begin(), m_weights.end());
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
                if (m_seen[c] && !m_collation.mayStartUnit(c))
                    m_rankOf[c] = rank(m_collation.singleWeight(c));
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
        // The rank of a weight; 0 when it was not gathered.
        std::uint16_t rank(std::uint32_t weight) const
        {
            const auto at = std::lower_bound(m_weights.begin(), m_weights.end(), weight);
            return at != m_weights.end() && *at == weight
                       ? std::uint16_t(at - m_weights.begin() + 1)
                       : 0;
        }

    private:
        const PinyinCollation &m_collation;
        std::vector<bool> m_seen;           // BMP characters of one weight met
        std::vector<std::uint32_t> m_other; // the weights of everything else met
        std::size_t m_compact = 4096;       // m_other's size that calls for dropping repeats
        std::vector<std::uint32_t> m_weights;
        std::vector<std::uint16_t> m_rankOf;
    };

    // A value to sort: its text, and the weights it begins with in place of
    // its first characters (a surname read otherwise), if any.
    struct Value
    {
        std::string_view text;
        const std::vector<std::uint32_t> *reading = nullptr;
    };
    using Source = std::function<Value(std::uint32_t id)>;

    // Ranks may be null: the keys then hold two weights instead of ranks.
    // The items' ids are below ids.
    Sorter(const PinyinCollation &collation, const Ranks *ranks, Source source, std::size_t ids,
           Items &items)
        : m_collation(collation), m_ranks(ranks), m_source(std::move(source)), m_ids(ids),
          m_items(items), m_bits(ranks ? ranks->bits() : 32), m_parts(64 / m_bits),
          m_endMask((std::uint64_t(1) << m_bits) - 1), m_resume(ids, 0)
    {
    }

    // A weight's rank. One that was not gathered is noted, and the sort
    // gives up: it is tried again with the weights it missed (see missed()).
    std::uint16_t rank(std::uint32_t weight) const
    {
        const std::uint16_t rank = m_ranks->rank(weight);
        if (rank != 0)
            return rank;
        const std::lock_guard<std::mutex> guard(m_missLock);
        m_missed.push_back(weight);
        if (m_missed.size() >= m_compactMissed) {
            std::sort(m_missed.begin(), m_missed.end());
            m_missed.erase(std::unique(m_missed.begin(), m_missed.end()), m_missed.end());
            m_compactMissed = std::max<std::size_t>(m_compactMissed, 2 * m_missed.size());
        }
        m_anyMissed = true;
        return 1;
    }
    bool missed() const { return m_anyMissed; }
    const std::vector<std::uint32_t> &missedWeights() const { return m_missed; }

    // The first key of an id's value.
    std::uint64_t firstKey(std::uint32_t id, const Value &value)
    {
        Steps steps(*this, value);
        const std::uint64_t key = steps.key();
        m_resume[id] = steps.resume();
        return key;
    }

    // Sorts the items, which hold their first keys, a key at a time: the
    // items whose keys are equal and whose values go on are then given
    // their next keys, all together, and sorted again among themselves.
    // False when stopped or when a weight was missed.
    bool sort(const std::atomic<bool> &stop)
    {
        std::vector<Range> pending;
        if (!m_items.empty())
            pending.push_back({0, m_items.size()});
        for (std::size_t round = 1; !pending.empty(); ++round) {
            std::vector<Range> tied;
            if (!sortRound(std::move(pending), tied, stop))
                return false;
            advance(tied, round);
            if (m_anyMissed)
                return false;
            pending = std::move(tied);
        }
        return true;
    }

private:
    struct Range
    {
        std::size_t first;
        std::size_t end;
        std::size_t size() const { return end - first; }
    };

    // Reads the steps of a value one by one: the ranks of its weights, or
    // the weights themselves when unranked; 0 at its end.
    class Steps
    {
    public:
        Steps(const Sorter &sorter, const Value &value)
            : m_sorter(sorter), m_text(value.text),
              m_pre(value.reading ? value.reading->data() : nullptr),
              m_preEnd(value.reading ? value.reading->data() + value.reading->size() : nullptr)
        {
        }

        std::uint32_t next()
        {
            // Nearly always a character of one weight that begins no unit.
            const Ranks *ranks = m_sorter.m_ranks;
            if (ranks && m_pre == m_preEnd && m_sub == 0 && m_at < m_text.size()) {
                std::size_t after = m_at;
                const std::uint16_t rank = ranks->rankOf(nextChar(m_text, after));
                if (rank) {
                    m_at = after;
                    return rank;
                }
            }
            return nextOther();
        }

        // The next step otherwise.
        __attribute__((noinline)) std::uint32_t nextOther()
        {
            const Ranks *ranks = m_sorter.m_ranks;
            if (m_pre != m_preEnd) {
                const std::uint32_t weight = *m_pre++;
                return ranks ? m_sorter.rank(weight) : weight;
            }
            const PinyinCollation &collation = m_sorter.m_collation;
            while (m_at < m_text.size()) {
                const PinyinCollation::Unit unit = collation.unitAt(m_text, m_at);
                const std::size_t size = std::size_t(unit.end - unit.begin);
                if (m_sub < size) {
                    const std::uint32_t weight = unit.begin[m_sub++];
                    if (m_sub == size) {
                        m_at += unit.bytes;
                        m_sub = 0;
                    }
                    return ranks ? m_sorter.rank(weight) : weight;
                }
                m_at += unit.bytes; // a unit of no weight
                m_sub = 0;
            }
            return 0;
        }

        // The next key: as many steps as it holds, 0 past the end.
        std::uint64_t key()
        {
            std::uint64_t key = 0;
            for (int k = 0; k < m_sorter.m_parts; ++k) {
                const std::uint32_t step = next();
                key = key << m_sorter.m_bits | step;
                if (step == 0)
                    return key << (m_sorter.m_bits * (m_sorter.m_parts - 1 - k));
            }
            return key;
        }

        // Where the next key begins, for starting there later: the byte
        // of the text plus 1, or 0 when it cannot be told in a byte.
        std::uint8_t resume() const
        {
            return m_pre == m_preEnd && m_sub == 0 && m_at < 0xFF ? std::uint8_t(m_at + 1) : 0;
        }
        void startAt(std::uint8_t resume)
        {
            m_pre = m_preEnd;
            m_at = std::size_t(resume - 1);
        }

        // Passes over the steps of a number of keys.
        void skipKeys(std::size_t keys)
        {
            for (std::size_t n = keys * std::size_t(m_sorter.m_parts); n > 0 && next() != 0; --n) {
            }
        }

    private:
        const Sorter &m_sorter;
        std::string_view m_text;
        const std::uint32_t *m_pre;
        const std::uint32_t *m_preEnd;
        std::size_t m_at = 0;
        std::size_t m_sub = 0;
    };

    // Sorts the items of each range by the keys they hold; the runs of
    // equal keys whose values go on go to tied. The large ranges are split on
    // this thread, the ranges they fall into sorted on two.
    bool sortRound(std::vector<Range> ranges, std::vector<Range> &tied,
                   const std::atomic<bool> &stop)
    {
        const std::size_t large = std::max<std::size_t>(4096, m_items.size() / 32);
        std::vector<Range> smaller;
        while (!ranges.empty()) {
            if (stop)
                return false;
            const Range range = ranges.back();
            ranges.pop_back();
            if (range.size() <= large)
                smaller.push_back(range);
            else
                split(range, ranges, tied);
        }
        // The largest first, so that the two threads end together.
        std::sort(smaller.begin(), smaller.end(),
                  [](const Range &a, const Range &b) { return a.size() > b.size(); });
        std::atomic<bool> stopped{false};
        std::mutex lock;
        onTwoThreads(int(smaller.size()), 1, [&](int first, int end) {
            std::vector<Range> own;
            for (int r = first; r < end && !stopped; ++r)
                if (!sortRange(smaller[std::size_t(r)], own, stop))
                    stopped = true;
            const std::lock_guard<std::mutex> guard(lock);
            tied.insert(tied.end(), own.begin(), own.end());
        });
        return !stopped;
    }

    bool sortRange(const Range &range, std::vector<Range> &tied, const std::atomic<bool> &stop)
    {
        std::vector<Range> ranges{range};
        int rounds = 0;
        while (!ranges.empty()) {
            if (++rounds % 256 == 0 && stop)
                return false;
            const Range next = ranges.back();
            ranges.pop_back();
            if (next.size() <= 32)
                sortFew(next, tied);
            else
                split(next, ranges, tied);
        }
        return true;
    }

    // Splits range by the eight bits of the keys below the highest one where
    // they differ (American flag sort), into out.
    void split(const Range &range, std::vector<Range> &out, std::vector<Range> &tied)
    {
        const std::uint64_t first = m_items[range.first].key();
        std::uint64_t differ = 0;
        for (std::size_t i = range.first + 1; i < range.end; ++i)
            differ |= m_items[i].key() ^ first;
        if (differ == 0) {
            equalKeys(range, tied);
            return;
        }
        const int shift = std::max(0, 63 - __builtin_clzll(differ) - 7);
        const auto digit = [shift](const Item &item) { return (item.key() >> shift) & 0xFF; };
        std::size_t counts[256] = {};
        for (std::size_t i = range.first; i < range.end; ++i)
            ++counts[digit(m_items[i])];
        std::size_t heads[256];
        std::size_t ends[256];
        std::size_t at = range.first;
        for (int d = 0; d < 256; ++d) {
            heads[d] = at;
            at += counts[d];
            ends[d] = at;
        }
        for (int d = 0; d < 256; ++d) {
            while (heads[d] < ends[d]) {
                Item item = m_items[heads[d]];
                for (std::size_t to = digit(item); to != std::size_t(d); to = digit(item))
                    std::swap(item, m_items[heads[to]++]);
                m_items[heads[d]++] = item;
            }
        }
        at = range.first;
        for (int d = 0; d < 256; ++d) {
            if (counts[d] == 1)
                m_items[at].bits |= Item::start;
            else if (counts[d] > 1)
                out.push_back({at, at + counts[d]});
            at += counts[d];
        }
    }

    // Items of equal keys: one run in the order of their ids when their
    // values end, else tied.
    void equalKeys(const Range &range, std::vector<Range> &tied)
    {
        if ((m_items[range.first].key() & m_endMask) != 0) {
            tied.push_back(range);
            return;
        }
        std::sort(m_items.begin() + std::ptrdiff_t(range.first),
                  m_items.begin() + std::ptrdiff_t(range.end),
                  [](const Item &a, const Item &b) { return a.id() < b.id(); });
        m_items[range.first].bits |= Item::start;
    }

    // Sorts a few items by their keys and ids.
    void sortFew(const Range &range, std::vector<Range> &tied)
    {
        const auto begin = m_items.begin() + std::ptrdiff_t(range.first);
        const auto end = m_items.begin() + std::ptrdiff_t(range.end);
        for (auto i = begin + 1; i < end; ++i) {
            const Item item = *i;
            const std::uint64_t key = item.key();
            auto j = i;
            for (;
                 j > begin && (j[-1].key() > key || (j[-1].key() == key && j[-1].id() > item.id()));
                 --j)
                *j = j[-1];
            *j = item;
        }
        for (std::size_t i = range.first; i < range.end;) {
            const std::uint64_t key = m_items[i].key();
            std::size_t same = i + 1;
            while (same < range.end && m_items[same].key() == key)
                ++same;
            if (same - i > 1 && (key & m_endMask) != 0)
                tied.push_back({i, same});
            else
                m_items[i].bits |= Item::start;
            i = same;
        }
    }

    // Gives the tied items the key after skipping keys. Many of them are
    // read in the order of their ids, which is the order of the rows in
    // memory, through a map from ids to the items' places; a few are read
    // where they are.
    void advance(const std::vector<Range> &tied, std::size_t keys)
    {
        if (tied.empty())
            return;
        std::size_t count = 0;
        for (const Range &range : tied)
            count += range.size();
        const auto refill = [&](std::uint32_t id, Item &item) {
            Steps steps(*this, m_source(id));
            if (m_resume[id] != 0)
                steps.startAt(m_resume[id]);
            else
                steps.skipKeys(keys);
            item.setKey(steps.key());
            m_resume[id] = steps.resume();
        };
        if (count < m_ids / 16) {
            onTwoThreads(int(tied.size()), 64, [&](int first, int end) {
                for (int r = first; r < end; ++r)
                    for (std::size_t i = tied[std::size_t(r)].first; i < tied[std::size_t(r)].end;
                         ++i)
                        refill(m_items[i].id(), m_items[i]);
            });
            return;
        }
        // The map covers a quarter of the ids at a time, to take less memory.
        const std::size_t quarter = (m_ids + 3) / 4;
        PageArray<std::uint32_t> place(quarter);
        for (std::size_t low = 0; low < m_ids; low += quarter) {
            const std::size_t high = std::min(m_ids, low + quarter);
            std::fill(place.begin(), place.end(), noValue);
            for (const Range &range : tied) {
                for (std::size_t i = range.first; i < range.end; ++i) {
                    const std::uint32_t id = m_items[i].id();
                    if (id >= low && id < high)
                        place[id - low] = std::uint32_t(i);
                }
            }
            onTwoThreads(int(high - low), 16384, [&](int first, int end) {
                for (int k = first; k < end; ++k)
                    if (place[std::size_t(k)] != noValue)
                        refill(std::uint32_t(low + std::size_t(k)), m_items[place[std::size_t(k)]]);
            });
        }
    }

    const PinyinCollation &m_collation;
    const Ranks *m_ranks;
    Source m_source;
    std::size_t m_ids;
    Items &m_items;
    const int m_bits;              // of a rank or weight in a key
    const int m_parts;             // ranks or weights in a key
    const std::uint64_t m_endMask; // the last part of a key, 0 once past the end
    // Where each id's value goes on after the key its item holds (see
    // Steps::resume()), so that its next key is read from there.
    std::vector<std::uint8_t> m_resume;
    mutable std::mutex m_missLock;
    mutable std::vector<std::uint32_t> m_missed;
    mutable std::size_t m_compactMissed = 4096; // m_missed's size that calls for dropping repeats
    mutable std::atomic<bool> m_anyMissed{false};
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
        // The orders freed since the last sort (the kept one, and those
        // handed out) are blocks the heap keeps for later: handed back
        // before the sort's work memory is taken.
        reset();
        malloc_trim(0);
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
    static_assert(sizeof(Item) == 12, "a million items take 12 MB");
    if (!m_collation)
        m_collation = std::make_unique<PinyinCollation>();
    const PinyinCollation &collation = *m_collation;
    const int count = m_rows.rowCount();
    const int column = m_fields.column(field);

    // A name that begins with a surname read otherwise sorts as the surname's
    // reading says.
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
    const auto toSort = [&](std::string_view text) {
        for (const Reading &reading : readings)
            if (text.substr(0, reading.surname.size()) == reading.surname)
                return Sorter::Value{text.substr(reading.surname.size()), &reading.weights};
        return Sorter::Value{text, nullptr};
    };
    const auto gather = [](const Sorter::Value &value, Sorter::Ranks &ranks) {
        if (value.reading)
            ranks.gather(value.reading->data(), value.reading->data() + value.reading->size());
        ranks.gather(value.text);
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
    // Each row's distinct value; written as the rows are read, so that only
    // the part read before giving up takes memory.
    auto ids = std::make_unique<PageArray<std::uint32_t>>(std::size_t(count));
    bool repeats[2] = {true, true};
    const auto readHalf = [&](int half, int first, int end) {
        for (int row = first; row < end && !stop; ++row) {
            const std::string_view value = valueOf(row);
            (*ids)[std::size_t(row)] = value.empty() ? noValue : distinct[half].add(value);
            if (!value.empty() && (*ids)[std::size_t(row)] == noValue) {
                repeats[half] = false;
                return;
            }
        }
    };
    {
        std::thread helper(readHalf, 1, middle, count);
        readHalf(0, 0, middle);
        helper.join();
    }
    if (stop)
        return false;
    bool repeating = repeats[0] && repeats[1];
    if (repeating) {
        std::vector<std::uint32_t> joined(distinct[1].size());
        for (std::size_t id = 0; id < joined.size() && repeating; ++id) {
            joined[id] = distinct[0].intern(distinct[1].value(std::uint32_t(id)));
            repeating = joined[id] != noValue;
        }
        for (std::size_t row = std::size_t(middle); row < std::size_t(count) && repeating; ++row)
            if ((*ids)[row] != noValue)
                (*ids)[row] = joined[(*ids)[row]];
    }
    if (repeating) {
        // The second half's values, now in the first's, go back to the
        // system before the items take their place.
        distinct[1] = Distinct(0);
        malloc_trim(0);
    }

    Sorter::Items items;
    std::vector<std::uint64_t> empty; // a bit for each row without a value
    Sorter::Ranks ranks(collation);
    std::unique_ptr<Sorter> sorter;
    if (repeating) {
        const Distinct &values = distinct[0];
        for (std::uint32_t id = 0; id < values.size(); ++id)
            gather(toSort(values.value(id)), ranks);
        sorter = std::make_unique<Sorter>(
            collation, ranks.number() ? &ranks : nullptr,
            [&](std::uint32_t id) { return toSort(values.value(id)); }, values.size(), items);
        items.resize(values.size());
        for (std::uint32_t id = 0; id < values.size(); ++id) {
            items[id].setKey(sorter->firstKey(id, toSort(values.value(id))));
            items[id].bits = id;
        }
        // Every weight was gathered: none is missed.
        if (!sorter->sort(stop))
            return false;
    } else {
        // The weights of the values read above stand for all: the keys are
        // made of their ranks. A weight met outside them sends the sort back
        // here with it added, and a second time with every weight of every
        // value.
        for (const Distinct &read : distinct)
            for (std::uint32_t id = 0; id < read.size(); ++id)
                gather(toSort(read.value(id)), ranks);
        // The values read go back to the system before the items are made.
        ids.reset();
        distinct[0] = Distinct(0);
        distinct[1] = Distinct(0);
        malloc_trim(0);
        constexpr int slice = 16384;
        const std::size_t slices = std::size_t(count + slice - 1) / slice;
        for (int attempt = 0;; ++attempt) {
            if (attempt == 2) {
                std::vector<Sorter::Ranks> sliceRanks(slices, Sorter::Ranks(collation));
                onTwoThreads(count, slice, [&](int first, int end) {
                    for (int row = first; row < end && !stop; ++row)
                        if (const std::string_view value = valueOf(row); !value.empty())
                            gather(toSort(value), sliceRanks[std::size_t(first / slice)]);
                });
                for (const Sorter::Ranks &each : sliceRanks)
                    ranks.absorb(each);
            }
            if (stop)
                return false;
            sorter = std::make_unique<Sorter>(
                collation, ranks.number() ? &ranks : nullptr,
                [&](std::uint32_t row) { return toSort(valueOf(int(row))); }, std::size_t(count),
                items);
            // On two threads, a slice of rows at a time; the rows without a
            // value are marked, and taken out after.
            items.resize(std::size_t(count));
            onTwoThreads(count, slice, [&](int first, int end) {
                for (int row = first; row < end && !stop; ++row) {
                    Item &item = items[std::size_t(row)];
                    const std::string_view value = valueOf(row);
                    item.setKey(
                        value.empty() ? 0 : sorter->firstKey(std::uint32_t(row), toSort(value)));
                    item.bits = value.empty() ? Item::start : std::uint32_t(row);
                }
            });
            if (stop)
                return false;
            empty.assign((std::size_t(count) + 63) / 64, 0);
            std::size_t kept = 0;
            for (std::size_t row = 0; row < items.size(); ++row) {
                if (items[row].starts())
                    empty[row / 64] |= 1ull << (row % 64);
                else
                    items[kept++] = items[row];
            }
            items.resize(kept);
            if (!sorter->missed() && sorter->sort(stop))
                break;
            if (stop)
                return false;
            const std::vector<std::uint32_t> &missed = sorter->missedWeights();
            ranks.gather(missed.data(), missed.data() + missed.size());
        }
    }

    sorter.reset();
    distinct[0] = Distinct(0);
    auto rows = std::make_shared<std::vector<int>>();
    rows->reserve(std::size_t(count));
    std::vector<std::uint64_t> starts;
    if (repeating) {
        // Each distinct value's run; the rows by run, in their own order.
        std::vector<std::uint32_t> run(items.size());
        std::uint32_t runs = 0;
        for (const Item &item : items)
            run[item.id()] = item.starts() ? runs++ : runs - 1;
        items = {};
        std::vector<std::uint32_t> place(std::size_t(runs) + 1, 0);
        for (int row = 0; row < count; ++row)
            if ((*ids)[std::size_t(row)] != noValue)
                ++place[run[(*ids)[std::size_t(row)]] + 1];
        for (std::size_t r = 1; r <= runs; ++r)
            place[r] += place[r - 1];
        const std::size_t valued = place[runs];
        rows->resize(valued);
        starts.assign((valued + 63) / 64, 0);
        for (std::uint32_t r = 0; r < runs; ++r)
            if (place[r] < valued)
                starts[place[r] / 64] |= 1ull << (place[r] % 64);
        for (int row = 0; row < count; ++row) {
            const std::uint32_t id = (*ids)[std::size_t(row)];
            if (id != noValue)
                (*rows)[place[run[id]]++] = row;
        }
        for (int row = 0; row < count; ++row)
            if ((*ids)[std::size_t(row)] == noValue)
                rows->push_back(row);
        m_valued = valued;
    } else {
        // The items' pages are handed back as the rows are taken from them:
        // the rows' pages take memory only as they are written.
        starts.assign((items.size() + 63) / 64, 0);
        constexpr std::size_t step = 1 << 16;
        for (std::size_t i = 0; i < items.size(); ++i) {
            rows->push_back(int(items[i].id()));
            if (items[i].starts())
                starts[i / 64] |= 1ull << (i % 64);
            if ((i + 1) % step == 0)
                releasePages(items.data() + (i + 1 - step), items.data() + i + 1);
        }
        m_valued = items.size();
        items = {};
        for (int row = 0; row < count; ++row)
            if (empty[std::size_t(row) / 64] >> (row % 64) & 1)
                rows->push_back(row);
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
