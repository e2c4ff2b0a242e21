#pragma once

#include "RowStore.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

struct pg_result;

namespace dataset {

class Params;
class PgConnection;
class PgResult;

// Writes a row of a result, changed or new, back to the PostgreSQL table it
// was read from, and keeps the row store showing what the table then holds.
//
// From the description of the statement it learns the table (the first one a
// result column is read from), the table column behind each result column, and
// the result columns that find a row again: the table's primary key when the
// result carries all of it, else every column read from the table. Every value
// travels as a parameter.
class PgRowWriter
{
public:
    // Learns where the result described by `description` (a described
    // statement) comes from, and whether the connection's role may add and
    // change rows of its table.
    void describe(PgConnection &connection, const PgResult &description);
    bool canWrite() const { return !m_table.isEmpty(); }
    bool writable() const { return m_writable; }
    // The result column of the table's one-column key; -1 when there is none.
    int keyColumn() const { return m_identity.size() == 1 && m_keyed ? m_identity.front() : -1; }

    // Writes row `row` of rows, whose values are now edited (one per result
    // column; assigned marks those given a value), and stores in rows what the
    // table holds for it afterwards.
    //
    // An existing row is found by its identity and must still hold every value
    // rows holds for it: a row that someone changed or removed meanwhile is
    // never overwritten, and RowConflictError says which happened and carries
    // the row as the table now holds it. A new row is inserted with every
    // assigned column and read back. Each write is a transaction of its own,
    // committed only when the statement has ended and no cancel came
    // meanwhile, so that a failure (a cancel, the connection lost or given up
    // in the middle) writes nothing; a failure throws and leaves rows as they
    // were. Only a connection lost during the COMMIT itself leaves unknown
    // whether the row was written (PgError of kind Unconfirmed).
    void write(PgConnection &connection, RowStore &rows, int row,
               const std::vector<RawValue> &edited, const std::vector<bool> &assigned,
               bool newRow) const;

    // The select list of the table's columns in the result's order (NULL for
    // a column from no table) and the table, for reading rows again.
    QString selectList() const;
    QString table() const { return m_table; }
    const QStringList &columnNames() const { return m_names; }

private:
    PgResult update(PgConnection &connection, const std::vector<RawValue> &original,
                    const std::vector<RawValue> &edited, const std::vector<int> &changed) const;
    PgResult insert(PgConnection &connection, const std::vector<RawValue> &edited,
                    const std::vector<int> &changed) const;
    const QString &updateStatement(const std::vector<int> &changed) const;
    const QString &insertStatement(const std::vector<int> &changed) const;
    [[noreturn]] void conflict(PgConnection &connection,
                               const std::vector<RawValue> &original) const;

    QString m_table;       // quoted, schema-qualified where needed
    QStringList m_origins; // per result column: its quoted table column, empty when none
    QStringList m_names;   // per result column: its name in the result
    std::vector<int> m_identity;
    // The result columns an update compares with the values read: the key's
    // first, then (with a key) every other column read from the table.
    std::vector<int> m_checked;
    // The statements made so far, by the columns they write.
    mutable std::map<std::vector<int>, QString> m_updates;
    mutable std::map<std::vector<int>, QString> m_inserts;
    bool m_keyed = false;
    bool m_writable = false;
};

} // namespace dataset
