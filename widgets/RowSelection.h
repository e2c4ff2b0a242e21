#pragma once

#include <map>
#include <vector>

namespace widgets {

// The selected rows of a list, as ranges of row numbers: every row of a list
// of a million rows is one range, and a row picked here and there one range
// each.
class RowSelection
{
public:
    bool isEmpty() const { return m_ranges.empty(); }
    int count() const { return m_count; }
    bool contains(int row) const;
    // True when row is the only selected row.
    bool isOnly(int row) const { return m_count == 1 && contains(row); }
    // The selected rows in ascending order.
    std::vector<int> rows() const;

    void clear();
    // Only row is selected; none for a row below 0.
    void setOnly(int row);
    // Only the rows from first to last, in either order, are selected.
    void setRange(int first, int last);
    // The rows from first to last, in either order, are selected too.
    void addRange(int first, int last);
    // Selects row when it is not selected, else leaves it out.
    void toggle(int row);

    // A row was inserted at row: the rows from there on move down one.
    void rowInserted(int row);
    // The row at row was removed: the rows after it move up one.
    void rowRemoved(int row);

    bool operator==(const RowSelection &other) const { return m_ranges == other.m_ranges; }
    bool operator!=(const RowSelection &other) const { return !(*this == other); }

private:
    void remove(int row);
    void recount();

    // First row of each range -> its last row; the ranges neither overlap
    // nor touch.
    std::map<int, int> m_ranges;
    int m_count = 0;
};

} // namespace widgets
