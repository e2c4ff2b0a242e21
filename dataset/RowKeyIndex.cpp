/*
 * Maps key-column text to fetched row numbers through an open-addressing hash table that is built
 * on the first find. Slots hold row+1, so 0 marks an empty slot, and a collision moves on to the
 * next slot, wrapping through the mask. add keeps the table at most half full, rebuilding it
 * larger before it would pass that. clear drops the table until the next find. Rows with a null
 * key are never indexed.
 */
#include "RowKeyIndex.h"

#include "RowStore.h"

#include <functional>

namespace dataset {

namespace {

std::size_t slotFor(std::string_view key, std::size_t mask)
{
    // The table size is a power of two, so the mask keeps the hash within range.
    return std::hash<std::string_view>()(key) & mask;
}

} // namespace

int RowKeyIndex::find(const RowStore &rows, int keyColumn, std::string_view key)
{
    if (!m_built)
        build(rows, keyColumn, rows.rowCount());
    const std::size_t mask = m_slots.size() - 1;
    // Ends at an empty slot, which a table at most half full always has.
    for (std::size_t slot = slotFor(key, mask);; slot = (slot + 1) & mask) {
        const int row = m_slots[slot] - 1;
        if (row < 0)
            return -1;
        const RawValue value = rows.value(row, keyColumn);
        if (!value.isNull && value.text == key)
            return row;
    }
}

void RowKeyIndex::add(const RowStore &rows, int keyColumn, int row)
{
    if (!m_built)
        return;
    // At most half full, so that a probe ends soon at an empty slot.
    if (2 * (std::size_t(m_count) + 1) > m_slots.size())
        build(rows, keyColumn, 2 * (m_count + 1));
    else
        insert(rows, keyColumn, row);
}

void RowKeyIndex::clear()
{
    m_slots = std::vector<int>();
    m_count = 0;
    m_built = false;
}

void RowKeyIndex::build(const RowStore &rows, int keyColumn, int capacity)
{
    std::size_t size = 16;
    // Example: capacity 10 gives 16 < 20, so the table gets 32 slots.
    while (size < 2 * std::size_t(capacity))
        size *= 2;
    m_slots.assign(size, 0);
    m_count = 0;
    m_built = true;
    for (int row = 0; row < rows.rowCount(); ++row)
        insert(rows, keyColumn, row);
}

void RowKeyIndex::insert(const RowStore &rows, int keyColumn, int row)
{
    const RawValue value = rows.value(row, keyColumn);
    if (value.isNull)
        return;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = slotFor(value.text, mask);
    // There is no duplicate check: with equal keys, find returns the first one met on the probe
    // path.
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = row + 1;
    ++m_count;
}

} // namespace dataset
