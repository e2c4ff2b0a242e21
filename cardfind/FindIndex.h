#pragma once

#include "CharBits.h"
#include "FindFields.h"
#include "RowStore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace cardfind {

// What the find keeps about the rows of a card list, besides the rows
// themselves, so that a keystroke need not read every field of every card:
// - a field whose values repeat (city, department, job, often the company
//   and the name) gets a dictionary: a copy of its distinct values and each
//   row's index into them; a term is then tried once per distinct value;
// - for the other fields, each row gets a summary of the characters they
//   hold (CharBits, with the kinds of characters that fold to others) and of
//   the pairs of digits in its phone numbers, which rules most rows out
//   without reading them.
class FindIndex
{
public:
    class Dictionary
    {
    public:
        explicit Dictionary(int field) : m_field(field) {}
        int field() const { return m_field; }
        std::size_t size() const { return m_values.size(); }
        std::string_view value(std::uint32_t id) const { return m_values[id]; }
        // The kinds of characters in a value that fold to others.
        std::uint8_t kinds(std::uint32_t id) const { return m_kinds[id]; }
        std::uint32_t id(int row) const
        {
            const std::uint8_t *at = m_ids.data() + std::size_t(row) * m_width;
            switch (m_width) {
            case 1:
                return at[0];
            case 2:
                return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8;
            default:
                return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                       std::uint32_t(at[2]) << 16;
            }
        }
        std::size_t bytes() const;

        // Adds a copy of a value, without looking for it among the others (a
        // value may be there twice, which costs a little time only).
        std::uint32_t add(std::string_view value);
        // The rows' values, as indexes that take as few bytes as the values'
        // count allows: the next row's, a row's (or a new row's), one row
        // dropped.
        void reserveRows(int rows);
        void appendId(std::uint32_t id);
        void setId(int row, std::uint32_t id, bool insert);
        void removeRow(int row);
        void shrink();

    private:
        void widen(int width);

        int m_field;
        std::vector<std::string_view> m_values;
        std::vector<std::uint8_t> m_kinds;
        std::vector<std::unique_ptr<char[]>> m_text; // the values' bytes
        char *m_textFree = nullptr;
        std::size_t m_textLeft = 0;
        std::size_t m_textBytes = 0;
        std::vector<std::uint8_t> m_ids; // each row's index, m_width bytes
        int m_width = 1;
    };

    // A row's summary of its fields without a dictionary, in 16 bytes: the
    // characters as CharBits has them, but for the digits of the phone
    // fields, which have bits of their own. The bits that CharBits leaves
    // free in ascii hold the phone digits and part of their pairs; the
    // other characters' 64 bits fold onto 48, which leaves 16 for the rest
    // of the pairs (54 fold onto 28). A bit of the summary stands for each
    // one that folds onto it, so a field can still hold a term only when the
    // summary has every bit of the term.
    struct Summary
    {
        std::uint64_t ascii = 0; // CharBits::ascii; from freeLow the phone digits, 12 pairs' bits
        std::uint64_t other = 0; // CharBits::other folded onto bits 0-47; 16 pairs' bits above

        static constexpr int pairsLow = CharBits::freeLow + 10; // 12 bits below freeShift
        static constexpr int pairsHigh = 48;

        Summary() = default;
        Summary(const CharBits &text, std::uint64_t phone)
            : ascii(text.ascii | phoneAscii(phone)),
              other(foldOther(text.other) | phoneOther(phone))
        {
        }
        static std::uint64_t foldOther(std::uint64_t other)
        {
            return (other & 0xFFFFFFFFFFFFull) | other >> pairsHigh;
        }
        // The bits for phone bits (CharBits::phoneDigit and phonePair).
        static std::uint64_t foldPairs(std::uint64_t phone)
        {
            const std::uint64_t pairs = phone >> 10;
            return (pairs | pairs >> 28) & 0xFFFFFFF;
        }
        static std::uint64_t phoneAscii(std::uint64_t phone)
        {
            return (phone & 0x3FF) << CharBits::freeLow | (foldPairs(phone) & 0xFFF) << pairsLow;
        }
        static std::uint64_t phoneOther(std::uint64_t phone)
        {
            return foldPairs(phone) >> 12 << pairsHigh;
        }

        // Whether the fields may hold the characters of bits, or the phone
        // numbers the digits of phone bits.
        bool mayHold(const CharBits &bits) const
        {
            const std::uint64_t folded = foldOther(bits.other);
            return (ascii & bits.ascii) == bits.ascii && (other & folded) == folded;
        }
        bool mayHoldPhone(std::uint64_t phone) const
        {
            const std::uint64_t inAscii = phoneAscii(phone);
            const std::uint64_t inOther = phoneOther(phone);
            return (ascii & inAscii) == inAscii && (other & inOther) == inOther;
        }
        std::uint8_t kinds() const { return std::uint8_t(ascii >> CharBits::freeShift); }
    };

    // Reads every row, on two threads. Returns nullptr when stop is set
    // before it is done.
    static std::unique_ptr<FindIndex> build(const dataset::RowStore &rows, const FindFields &fields,
                                            const std::atomic<bool> &stop);

    int rowCount() const { return int(m_summaries.size()); }
    const FindFields &fields() const { return m_fields; }
    const std::vector<Dictionary> &dictionaries() const { return m_dictionaries; }
    // The fields without a dictionary, which a find reads from the rows.
    const std::vector<int> &rawFields() const { return m_rawFields; }
    const Summary &summary(int row) const { return m_summaries[std::size_t(row)]; }

    // Follow a change of the rows: one row written, added or dropped.
    void rowChanged(const dataset::RowStore &rows, int row);
    void rowInserted(const dataset::RowStore &rows, int row);
    void rowRemoved(int row);

    // The memory the index holds.
    std::size_t bytes() const;

private:
    explicit FindIndex(const FindFields &fields);
    Summary summarise(const dataset::RawValue *values) const;
    void addRow(const dataset::RowStore &rows, int row, bool insert);

    FindFields m_fields;
    std::vector<Dictionary> m_dictionaries;
    std::vector<int> m_rawFields;
    std::vector<Summary> m_summaries;
};

} // namespace cardfind
