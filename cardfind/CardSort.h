#pragma once

#include "FindFields.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace dataset {
class RowStore;
} // namespace dataset

namespace cardfind {

class PinyinCollation;

// Sorts the rows of a card list by one field, in ICU's pinyin order (see
// PinyinCollation): Chinese text by pinyin, 姓名 with the readings of
// surnames (see surnames()), Latin text without regard to case. Empty values
// come last, both ways; equal values keep the rows' order. The first sort
// sets up the collation (some 50 ms); the last ascending order is kept so
// that the same field descending takes one pass.
//
// Runs on a worker thread, one sort at a time; the rows must not change
// while a sort runs.
class CardSort
{
public:
    CardSort(const dataset::RowStore &rows, const FindFields &fields);
    ~CardSort();

    // The rows in the order of field's values; nullptr when stop is set
    // before it is done.
    std::shared_ptr<const std::vector<int>> order(int field, bool descending,
                                                  const std::atomic<bool> &stop);

    // The rows changed: the kept order is dropped.
    void reset();

    // The memory held by the kept order.
    std::size_t bytes() const;

private:
    struct Item;
    class Sorter;

    bool sortAscending(int field, const std::atomic<bool> &stop);
    std::shared_ptr<const std::vector<int>> descending() const;

    const dataset::RowStore &m_rows;
    FindFields m_fields;
    std::unique_ptr<PinyinCollation> m_collation;
    // The last ascending order: the rows with a value, where each run of
    // equal values starts among them, then the rows without.
    int m_field = -1;
    std::shared_ptr<const std::vector<int>> m_ascending;
    std::vector<std::uint64_t> m_starts;
    std::size_t m_valued = 0;
};

} // namespace cardfind
