#pragma once

#include <string_view>
#include <vector>

namespace dataset {

class RowStore;

// Finds a row of a row store by the text of its key column without reading
// every row: a hash table of row numbers (open addressing), built at the first
// find. It takes 4 bytes a slot, at most four slots a row. Rows whose key is
// NULL are not in it.
//
// The owner keeps it true to the rows: add() for a row appended or given its
// key, clear() after any other change of the rows or their keys.
class RowKeyIndex
{
public:
    // The row whose key column holds key, or -1.
    int find(const RowStore &rows, int keyColumn, std::string_view key);
    // Takes row in, once built.
    void add(const RowStore &rows, int keyColumn, int row);
    // Drops the table; the next find builds it again.
    void clear();

private:
    void build(const RowStore &rows, int keyColumn, int capacity);
    void insert(const RowStore &rows, int keyColumn, int row);

    std::vector<int> m_slots; // a row number + 1; 0 marks an empty slot
    int m_count = 0;
    bool m_built = false;
};

} // namespace dataset
