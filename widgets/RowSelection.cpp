/*
 * Keeps the selected rows as ranges that neither overlap nor touch, in a map keyed by first row,
 * with m_count set to the total number of rows by recount() after every change. Adding merges
 * ranges and removing splits them. rowInserted() and rowRemoved() shift the ranges so that they
 * follow the rows of the list.
 */
#include "RowSelection.h"

#include <algorithm>
#include <iterator>

namespace widgets {

bool RowSelection::contains(int row) const
{
    // The range that could hold row is the last one starting at or before it, which sits just
    // before the first range starting after it.
    auto after = m_ranges.upper_bound(row);
    if (after == m_ranges.begin())
        return false;
    --after;
    return row <= after->second;
}

std::vector<int> RowSelection::rows() const
{
    std::vector<int> rows;
    rows.reserve(std::size_t(m_count));
    for (const auto &[first, last] : m_ranges)
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
    return rows;
}

void RowSelection::clear()
{
    m_ranges.clear();
    m_count = 0;
}

void RowSelection::setOnly(int row)
{
    clear();
    if (row >= 0)
        addRange(row, row);
}

void RowSelection::setRange(int first, int last)
{
    clear();
    addRange(first, last);
}

void RowSelection::addRange(int first, int last)
{
    if (first > last)
        std::swap(first, last);
    if (last < 0)
        return;
    first = std::max(first, 0);
    // Every range that overlaps or touches the new one is merged into it.
    auto at = m_ranges.upper_bound(first);
    // Steps back to the preceding range when it reaches first or ends right before it. Example:
    // with ranges 1-3 and 5-7, adding 4 merges everything into 1-7.
    if (at != m_ranges.begin() && std::prev(at)->second >= first - 1)
        --at;
    while (at != m_ranges.end() && at->first <= last + 1) {
        first = std::min(first, at->first);
        last = std::max(last, at->second);
        at = m_ranges.erase(at);
    }
    m_ranges.emplace(first, last);
    recount();
}

void RowSelection::toggle(int row)
{
    if (contains(row))
        remove(row);
    else
        addRange(row, row);
}

void RowSelection::remove(int row)
{
    // This runs only for a selected row, so a range starting at or before row exists.
    auto at = std::prev(m_ranges.upper_bound(row));
    const int first = at->first;
    const int last = at->second;
    m_ranges.erase(at);
    if (first < row)
        m_ranges.emplace(first, row - 1);
    if (row < last)
        m_ranges.emplace(row + 1, last);
    recount();
}

void RowSelection::rowInserted(int row)
{
    std::map<int, int> moved;
    for (const auto &[first, last] : m_ranges) {
        if (last < row)
            moved.emplace(first, last);
        else if (first >= row)
            moved.emplace(first + 1, last + 1);
        else {
            // The new row splits the range; it is not selected itself.
            moved.emplace(first, row - 1);
            // Example: range 2-5 with a row inserted at 4 becomes 2-3 and 5-6.
            moved.emplace(row + 1, last + 1);
        }
    }
    m_ranges.swap(moved);
    recount();
}

void RowSelection::rowRemoved(int row)
{
    // Taking row out first leaves each range wholly before or after it, so each range can be
    // shifted whole.
    if (contains(row))
        remove(row);
    std::map<int, int> moved;
    for (const auto &[first, last] : m_ranges) {
        if (last < row)
            moved.emplace(first, last);
        else
            moved.emplace(first - 1, last - 1);
    }
    m_ranges.swap(moved);
    // Two ranges on either side of the removed row now touch.
    std::map<int, int> merged;
    for (const auto &[first, last] : m_ranges) {
        // Example: 2-3 and 5-6 with row 4 removed shift to 2-3 and 4-5, which merge into 2-5.
        if (!merged.empty() && std::prev(merged.end())->second + 1 >= first)
            std::prev(merged.end())->second = std::max(std::prev(merged.end())->second, last);
        else
            merged.emplace(first, last);
    }
    m_ranges.swap(merged);
    recount();
}

void RowSelection::recount()
{
    m_count = 0;
    for (const auto &[first, last] : m_ranges)
        m_count += last - first + 1;
}

} // namespace widgets
