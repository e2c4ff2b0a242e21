#pragma once

#include "RowStore.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dataset {

class Connection;
class Statement;

// Writes a row of a result, changed or new, back to the SQLite table it was
// read from, and keeps the row store showing what the table then holds.
//
// From the prepared statement it learns the table (the first one a result
// column is read from), the table column behind each result column, and the
// result columns that find a row again: the table's primary key when the
// result carries all of it, else every column read from the table.
class SqliteRowWriter
{
public:
    explicit SqliteRowWriter(const Connection &connection) : m_connection(&connection) {}

    // Learns where the result of stmt comes from.
    void describe(const Statement &stmt);
    // False when no result column is read from a table: no row can be written.
    bool canWrite() const { return !m_table.isEmpty(); }
    // The table when every result column is one of its columns, else empty.
    QString soleTable() const;

    // Writes row `row` of rows, whose values are now edited (one per result
    // column; assigned marks those given a value), and stores in rows what the
    // table holds for it afterwards.
    //
    // An existing row gets the assigned columns whose value differs from the
    // one in rows. It is found by its identity and must still hold, in every
    // column written, the value rows holds: a change that another program made
    // meanwhile is never overwritten, and a row that is gone or changed fails
    // with a clear error. A new row is inserted with every assigned column and
    // read back, so that the values the table supplies itself (its key,
    // defaults) show as stored. Columns that come from no table are never
    // written. A failure throws DataSetError and leaves the file and rows as
    // they were.
    void write(RowStore &rows, int row, const std::vector<RawValue> &edited,
               const std::vector<bool> &assigned, bool newRow) const;

private:
    std::vector<int> changedColumns(const std::vector<RawValue> &original,
                                    const std::vector<RawValue> &edited,
                                    const std::vector<bool> &assigned, bool newRow) const;
    void update(RowStore &rows, int row, const std::vector<RawValue> &original,
                const std::vector<RawValue> &edited, const std::vector<int> &changed) const;
    void insert(RowStore &rows, int row, const std::vector<RawValue> &edited,
                const std::vector<int> &changed) const;
    void readBack(RowStore &rows, int row, long long rowid,
                  const std::vector<RawValue> &edited) const;

    const Connection *m_connection;
    QString m_table;
    QStringList m_origins;       // per result column: its table column, empty when none
    std::vector<int> m_identity; // the result columns that find a row again
};

} // namespace dataset
