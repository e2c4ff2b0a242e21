/*
 * Keeps each row as one record in arena chunks: the varint codes of all its values, then all their
 * bytes back to back, with a vector of record pointers as the list of rows. store() writes a
 * record into the free tail of the current chunk, and takes the last spare chunk or a new one when
 * that tail is too short. recycle() turns the chunks into spares; the rows it drops stay readable
 * for restoreRecycled() until a later store() may overwrite their bytes. shareSpare(), giveSpare()
 * and appendRows() move that memory between stores, so several stores can fill one store's memory
 * and be joined again.
 */
#include "RowStore.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace dataset {

namespace {

// The least size of a new chunk; a record larger than this gets a chunk of exactly its own size.
constexpr std::size_t chunkBytes = std::size_t(1) << 20;

// A value is stored as a varint code: 0 for NULL, else 1 + length * 4 + its
// stored type, followed by its bytes.
std::size_t code(const RawValue &value)
{
    // The code packs length and type together: "abc" stored as Integer gives 1 + 3 * 4 + 1 = 14,
    // and an empty text gives 1, so only NULL gives 0.
    return value.isNull ? 0 : 1 + value.text.size() * 4 + std::size_t(value.type);
}

std::size_t length(std::size_t code)
{
    // Undoes code(): 14 gives (14 - 1) / 4 = 3, and 0 (NULL) gives 0 without the subtraction
    // wrapping below zero.
    return (code - (code != 0)) / 4;
}

RawValue decoded(const char *bytes, std::size_t code)
{
    if (code == 0)
        return {};
    // (14 - 1) % 4 = 1 brings back the type Integer.
    return {std::string_view(bytes, length(code)), false, StoredType((code - 1) % 4)};
}

std::size_t varintSize(std::size_t v)
{
    std::size_t n = 1;
    // Each byte holds seven bits: 127 takes one byte, 200 takes two.
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

char *putVarint(char *out, std::size_t v)
{
    // Low seven bits first, with the high bit set on every byte but the last; getVarint reads it
    // back in the same order.
    while (v >= 0x80) {
        *out++ = char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *out++ = char(v);
    return out;
}

const char *getVarint(const char *in, std::size_t &v)
{
    v = 0;
    int shift = 0;
    unsigned char byte;
    do {
        byte = static_cast<unsigned char>(*in++);
        v |= std::size_t(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    return in;
}

} // namespace

RowStore::RowStore(int columnCount) : m_columnCount(columnCount) {}

void RowStore::clear(int columnCount)
{
    // recycle() moves the chunks to the spares, and releaseSpare() then frees them along with the
    // recycled rows.
    recycle(columnCount);
    releaseSpare();
}

void RowStore::recycle(int columnCount)
{
    // A store that held a result keeps its rows for restoreRecycled(); an
    // empty one recycled again (a Close, then the next load) keeps what it
    // kept before.
    if (m_columnCount > 0)
        m_recycled = {std::move(m_rows), m_columnCount, m_textBytes, true};
    m_columnCount = columnCount;
    m_rows.clear();
    // The chunks keep their bytes as spares, so the saved rows still point into live memory.
    for (Chunk &chunk : m_chunks)
        m_spare.push_back(std::move(chunk));
    m_chunks.clear();
    m_free = nullptr;
    m_freeBytes = 0;
    m_textBytes = 0;
}

bool RowStore::restoreRecycled()
{
    // A store() since recycle() has already cleared intact, because its bytes may overwrite the
    // saved rows; rows present now would be lost.
    if (!m_recycled.intact || !m_rows.empty())
        return false;
    m_rows = std::move(m_recycled.rows);
    m_columnCount = m_recycled.columnCount;
    m_textBytes = m_recycled.textBytes;
    m_recycled = {};
    // The spares hold the bytes of the restored rows, so they become chunks again and are not
    // handed out for new records.
    for (Chunk &chunk : m_spare)
        m_chunks.push_back(std::move(chunk));
    m_spare.clear();
    // New rows go to a chunk of their own.
    m_free = nullptr;
    m_freeBytes = 0;
    return true;
}

void RowStore::abandon()
{
    // A column count of 0 makes the next recycle() keep m_recycled instead of saving these rows
    // over it.
    if (m_recycled.intact) {
        m_rows.clear();
        m_columnCount = 0;
        m_textBytes = 0;
    } else {
        clear(0);
    }
}

void RowStore::releaseSpare()
{
    m_recycled = {};
    m_spare.clear();
    m_spare.shrink_to_fit();
    // The vector shrinks only when more than half of its capacity is unused: 1000 rows in room for
    // 3000 shrink, 1000 rows in room for 1500 do not.
    if (m_rows.capacity() > 2 * m_rows.size())
        m_rows.shrink_to_fit();
    // Room for the cards a user adds before the next load: without it the
    // first added row would copy the whole list of rows to a larger one.
    constexpr std::size_t addedRows = 1024;
    if (m_rows.capacity() - m_rows.size() < addedRows)
        m_rows.reserve(m_rows.size() + addedRows);
}

void RowStore::shareSpare(RowStore &other)
{
    // The bytes of the recycled rows may be in the chunks that leave.
    m_recycled = {};
    // other gets the upper half, the larger one for an odd count: of 5 spares it takes 3.
    const auto half = m_spare.begin() + std::ptrdiff_t(m_spare.size() / 2);
    std::move(half, m_spare.end(), std::back_inserter(other.m_spare));
    m_spare.erase(half, m_spare.end());
}

void RowStore::giveSpare(RowStore &other)
{
    m_recycled = {};
    std::move(m_spare.begin(), m_spare.end(), std::back_inserter(other.m_spare));
    m_spare.clear();
}

void RowStore::dropRows()
{
    const int columns = m_columnCount;
    // A column count of 0 makes recycle() skip saving the rows; the call puts the count back.
    m_recycled = {};
    m_columnCount = 0;
    recycle(columns);
}

void RowStore::appendRows(RowStore &&other)
{
    m_rows.insert(m_rows.end(), other.m_rows.begin(), other.m_rows.end());
    // The row pointers point into other's chunks, so those chunks move here with them.
    std::move(other.m_chunks.begin(), other.m_chunks.end(), std::back_inserter(m_chunks));
    std::move(other.m_spare.begin(), other.m_spare.end(), std::back_inserter(m_spare));
    m_textBytes += other.m_textBytes;
    // Emptied before clear(), so that clear() finds no chunk to keep or free.
    other.m_chunks.clear();
    other.m_spare.clear();
    other.clear(other.m_columnCount);
}

const char *RowStore::store(const RawValue *values)
{
    // The recycled rows' bytes may be overwritten from here on.
    if (m_recycled.intact)
        m_recycled = {};
    std::size_t need = 0;
    for (int c = 0; c < m_columnCount; ++c) {
        // The record's size is each value's code plus its text; a NULL adds only its one-byte code
        // 0.
        need += varintSize(code(values[c])) + (values[c].isNull ? 0 : values[c].text.size());
    }
    // When the record does not fit, the rest of the current chunk is left unused.
    if (need > m_freeBytes) {
        // Only the last spare is tried; if it is too small, a new chunk is made.
        if (!m_spare.empty() && m_spare.back().size >= need) {
            m_chunks.push_back(std::move(m_spare.back()));
            m_spare.pop_back();
        } else {
            // Left uninitialised: every byte is written before it is read.
            const std::size_t size = std::max(chunkBytes, need);
            m_chunks.push_back({std::unique_ptr<char[]>(new char[size]), size});
        }
        m_free = m_chunks.back().data.get();
        m_freeBytes = m_chunks.back().size;
    }
    char *record = m_free;
    char *out = record;
    // All codes come first and then all texts, so value() finds a column's text by summing lengths
    // without reading any text.
    for (int c = 0; c < m_columnCount; ++c)
        out = putVarint(out, code(values[c]));
    for (int c = 0; c < m_columnCount; ++c) {
        if (!values[c].isNull && !values[c].text.empty()) {
            std::memcpy(out, values[c].text.data(), values[c].text.size());
            out += values[c].text.size();
            m_textBytes += values[c].text.size();
        }
    }
    m_free += need;
    m_freeBytes -= need;
    return record;
}

void RowStore::append(const RawValue *values)
{
    m_rows.push_back(store(values));
}

void RowStore::appendNulls()
{
    m_rows.push_back(nullptr);
}

void RowStore::replace(int row, const RawValue *values)
{
    // The old record stays in its chunk but can no longer be reached; its memory comes back only
    // with recycle() or clear().
    m_rows[std::size_t(row)] = store(values);
}

void RowStore::remove(int row)
{
    // Every later row moves down, so the row numbers after it drop by one.
    m_rows.erase(m_rows.begin() + row);
}

void RowStore::removeRows(const std::vector<int> &rows)
{
    std::size_t kept = 0;
    std::size_t next = 0;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        // rows must be ascending: with rows {1, 3} among 5 rows, rows 0, 2 and 4 move to 0, 1 and
        // 2.
        if (next < rows.size() && std::size_t(rows[next]) == row) {
            ++next;
            continue;
        }
        m_rows[kept++] = m_rows[row];
    }
    m_rows.resize(kept);
}

RawValue RowStore::value(int row, int column) const
{
    const char *in = m_rows[std::size_t(row)];
    // nullptr is a row from appendNulls(), so every value is NULL.
    if (!in)
        return {};
    // The codes before the column give its text's offset; the codes after
    // it are only passed over, each ending at a byte below 0x80.
    std::size_t offset = 0;
    std::size_t each = 0;
    for (int c = 0; c < column; ++c) {
        in = getVarint(in, each);
        offset += length(each);
    }
    std::size_t wanted = 0;
    in = getVarint(in, wanted);
    // The loop stops with in at the first text byte, which is where offset is counted from.
    for (int rest = m_columnCount - column - 1; rest > 0; ++in)
        rest -= static_cast<unsigned char>(*in) < 0x80;
    return decoded(in + offset, wanted);
}

void RowStore::values(int row, std::vector<RawValue> &out) const
{
    out.assign(std::size_t(m_columnCount), RawValue{});
    const char *in = m_rows[std::size_t(row)];
    if (!in)
        return;
    // The codes come first, so all of them are read before the texts they measure.
    std::vector<std::size_t> codes(static_cast<std::size_t>(m_columnCount));
    for (int c = 0; c < m_columnCount; ++c)
        in = getVarint(in, codes[std::size_t(c)]);
    for (int c = 0; c < m_columnCount; ++c) {
        const std::size_t each = codes[std::size_t(c)];
        out[std::size_t(c)] = decoded(in, each);
        in += length(each);
    }
}

void RowStore::readRow(int row, RawValue *out) const
{
    const char *in = m_rows[std::size_t(row)];
    if (!in) {
        std::fill(out, out + m_columnCount, RawValue{});
        return;
    }
    // text runs past every code to the first text byte, while in reads the codes again from the
    // start of the record.
    const char *text = in;
    std::size_t each = 0;
    for (int c = 0; c < m_columnCount; ++c)
        text = getVarint(text, each);
    for (int c = 0; c < m_columnCount; ++c) {
        in = getVarint(in, each);
        out[c] = decoded(text, each);
        text += length(each);
    }
}

} // namespace dataset
