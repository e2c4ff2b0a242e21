#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace dataset {

// How the file stores a value that is not NULL. Other programs may put any
// type into a text column; the value is shown as text but written back (or
// compared) with its own type.
enum class StoredType : unsigned char
{
    Text,
    Integer,
    Real,
    Blob
};

// One value of a row as the store gave it: UTF-8 text (a BLOB's bytes, a
// number's text), or NULL.
struct RawValue
{
    std::string_view text;
    bool isNull = true;
    StoredType type = StoredType::Text;
};

// The fetched rows of a result, kept compact: each row is one record in a
// chunked arena, its values' lengths as varints followed by their UTF-8 bytes.
// A million rows cost one pointer each plus their text.
class RowStore
{
public:
    explicit RowStore(int columnCount = 0);

    int columnCount() const { return m_columnCount; }
    int rowCount() const { return int(m_rows.size()); }
    // Empties the store and frees its memory.
    void clear(int columnCount);
    // Empties the store but keeps its memory for the rows appended next: a
    // reload of a result refills the same memory instead of freeing it and
    // having the system hand out (and clear) fresh pages again.
    void recycle(int columnCount);
    // Frees the memory kept by recycle() that the rows since have not taken,
    // and keeps room for rows added before the next load.
    void releaseSpare();
    // Brings back the rows that the last recycle() dropped, when no row has
    // been stored since (their bytes are still in the kept memory); false,
    // and nothing changed, otherwise.
    bool restoreRecycled();
    // Drops the rows stored since recycle(); keeps the recycled rows for
    // restoreRecycled() while they are intact, else frees all memory.
    void abandon();
    // Hands half of the memory kept by recycle() to other, which fills it with
    // rows fetched beside this store's own; the recycled rows can no longer be
    // restored.
    void shareSpare(RowStore &other);
    // Hands all of the memory kept for new rows to other.
    void giveSpare(RowStore &other);
    // Appends every row of other, with the same columns, after this store's
    // rows and takes over its memory; other is left empty.
    void appendRows(RowStore &&other);
    // Drops every row, keeping the memory for the rows that follow; unlike
    // recycle(), the rows are not kept for restoreRecycled().
    void dropRows();

    // Appends a row; values has columnCount entries.
    void append(const RawValue *values);
    // Appends a row of NULLs.
    void appendNulls();
    void replace(int row, const RawValue *values);
    void remove(int row);
    // Removes the rows of those numbers, ascending, each once: one pass over
    // the rows however many go.
    void removeRows(const std::vector<int> &rows);

    RawValue value(int row, int column) const;
    // Every value of a row, in column order.
    void values(int row, std::vector<RawValue> &out) const;
    // The same into out[0 .. columnCount()), without allocating: for readers
    // that go through every row, such as a find over the whole list.
    void readRow(int row, RawValue *out) const;

    // Bytes of text held (without the per-row bookkeeping).
    std::size_t textBytes() const { return m_textBytes; }

private:
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };

    const char *store(const RawValue *values);

    int m_columnCount;
    std::vector<const char *> m_rows; // nullptr: a row of NULLs
    std::vector<Chunk> m_chunks;
    std::vector<Chunk> m_spare; // kept by recycle(), taken before new ones
    // The rows dropped by the last recycle(), while their bytes are intact.
    struct Recycled
    {
        std::vector<const char *> rows;
        int columnCount = 0;
        std::size_t textBytes = 0;
        bool intact = false;
    } m_recycled;
    char *m_free = nullptr;
    std::size_t m_freeBytes = 0;
    std::size_t m_textBytes = 0;
};

} // namespace dataset
