/*
 * Writes edited or new result rows back to their SQLite table. describe must run first on the
 * prepared statement: it fills the table, the per-column origins and the identity columns that
 * every later write reads. write compares the edited values with the stored row. It then either
 * updates the changed columns, guarded by their old values, or inserts them and reads the row
 * back. Both paths end by replacing the row in the store.
 */
#include "SqliteRowWriter.h"

#include "Connection.h"
#include "DataSetError.h"
#include "SqlQuote.h"
#include "SqliteValues.h"
#include "Statement.h"

#include <algorithm>
#include <sqlite3.h>

namespace dataset {

void SqliteRowWriter::describe(const Statement &stmt)
{
    const int columns = sqlite3_column_count(stmt);
    // Clearing first means that a statement reading no table leaves canWrite false rather than
    // keeping an earlier table.
    m_table.clear();
    m_origins.clear();
    m_identity.clear();
    for (int c = 0; c < columns; ++c) {
        const char *table = sqlite3_column_table_name(stmt, c);
        // The first column that names a table picks it; columns from other tables in a join get
        // empty origins below and are never written.
        if (m_table.isEmpty() && table)
            m_table = QString::fromUtf8(table);
    }
    for (int c = 0; c < columns; ++c) {
        const char *table = sqlite3_column_table_name(stmt, c);
        const char *origin = sqlite3_column_origin_name(stmt, c);
        // An origin counts only when its table is the chosen one, so a same-named column of a
        // joined table is not taken for it.
        const bool fromTable = table && origin && QString::fromUtf8(table) == m_table;
        m_origins.append(fromTable ? QString::fromUtf8(origin) : QString());
    }
    if (m_table.isEmpty())
        return;
    QStringList keys;
    Statement info(*m_connection,
                   QStringLiteral("pragma table_info(%1)").arg(quoteIdentifier(m_table)));
    // Column 5 of table_info is nonzero for the columns of the primary key.
    while (sqlite3_step(info.get()) == SQLITE_ROW)
        if (sqlite3_column_int(info.get(), 5) > 0)
            keys.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 1))));
    for (const QString &key : keys) {
        const qsizetype at = m_origins.indexOf(key);
        // A key column missing from the result means the key cannot find the row, so the partial
        // key is dropped. Example: with key (a, b) and a result that carries only a, identity
        // falls back to every table column.
        if (at < 0) {
            m_identity.clear();
            break;
        }
        m_identity.push_back(int(at));
    }
    // Also reached when the table declares no primary key.
    if (m_identity.empty())
        for (int c = 0; c < columns; ++c)
            if (!m_origins[c].isEmpty())
                m_identity.push_back(c);
}

QString SqliteRowWriter::soleTable() const
{
    // Empty origins mark columns that are computed or read from another table.
    const bool fromTable = std::none_of(m_origins.begin(), m_origins.end(),
                                        [](const QString &origin) { return origin.isEmpty(); });
    return fromTable ? m_table : QString();
}

void SqliteRowWriter::write(RowStore &rows, int row, const std::vector<RawValue> &edited,
                            const std::vector<bool> &assigned, bool newRow) const
{
    // The row as loaded drives both the change test and the update's guard.
    std::vector<RawValue> original;
    rows.values(row, original);
    const std::vector<int> changed = changedColumns(original, edited, assigned, newRow);
    if (newRow)
        insert(rows, row, edited, changed);
    else
        update(rows, row, original, edited, changed);
}

// The table columns that the write sets: every assigned one for a new row,
// else those whose value differs from the row as loaded.
std::vector<int> SqliteRowWriter::changedColumns(const std::vector<RawValue> &original,
                                                 const std::vector<RawValue> &edited,
                                                 const std::vector<bool> &assigned,
                                                 bool newRow) const
{
    std::vector<int> changed;
    for (std::size_t c = 0; c < edited.size(); ++c) {
        // Columns that are unassigned or come from no table are skipped even for a new row. Only
        // the null flag and the text are compared, not the stored type.
        if (!assigned[c] || m_origins[int(c)].isEmpty())
            continue;
        const bool same =
            edited[c].isNull == original[c].isNull && edited[c].text == original[c].text;
        if (newRow || !same)
            changed.push_back(int(c));
    }
    return changed;
}

// Writes the changed columns of the row and keeps them in rows.
void SqliteRowWriter::update(RowStore &rows, int row, const std::vector<RawValue> &original,
                             const std::vector<RawValue> &edited,
                             const std::vector<int> &changed) const
{
    if (!changed.empty()) {
        QStringList sets;
        for (int c : changed)
            sets.append(quoteIdentifier(m_origins[c]) + QStringLiteral(" = ?"));
        // The row is found by its key, and must still hold the values that
        // this change replaces: a change made meanwhile by another program is
        // never overwritten.
        QStringList where;
        // The guard compares the identity columns plus each changed one, once each: identity {0}
        // with changed {0, 2} gives compared {0, 2}.
        std::vector<int> compared = m_identity;
        for (int c : changed)
            if (std::find(compared.begin(), compared.end(), c) == compared.end())
                compared.push_back(c);
        for (int c : compared)
            where.append(quoteIdentifier(m_origins[c]) + QStringLiteral(" IS ?"));
        // The subquery with LIMIT 1 makes the update touch at most one row, even when the compared
        // columns match several.
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT rowid FROM "
                                           "%1 WHERE %3 LIMIT 1)")
                                .arg(quoteIdentifier(m_table), sets.join(QStringLiteral(", ")),
                                     where.join(QStringLiteral(" AND ")));
        Statement update(*m_connection, sql);
        int index = 1;
        // Parameters follow the SQL order: the new SET values first, then the old values for the
        // WHERE.
        for (int c : changed)
            bindValue(update.get(), index++, edited[std::size_t(c)]);
        for (int c : compared)
            bindValue(update.get(), index++, original[std::size_t(c)]);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            throw m_connection->lastError();
        // The statement ran but no row still held the old values.
        if (sqlite3_changes(m_connection->handle()) == 0)
            throw DataSetError(QStringLiteral(
                "The row cannot be saved: another program changed or removed it since the "
                "list was loaded. Nothing was written; cancel and load the list again"));
    }
    // Unchanged columns keep their loaded values; rows is replaced only after the write succeeded,
    // or when nothing changed.
    std::vector<RawValue> updated(original);
    for (int c : changed)
        updated[std::size_t(c)] = edited[std::size_t(c)];
    rows.replace(row, updated.data());
}

// Adds the new row with its assigned columns and reads it back.
void SqliteRowWriter::insert(RowStore &rows, int row, const std::vector<RawValue> &edited,
                             const std::vector<int> &changed) const
{
    QString sql;
    // With no assigned table column, the table supplies every value itself.
    if (changed.empty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_table));
    } else {
        QStringList names;
        QStringList marks;
        for (int c : changed) {
            names.append(quoteIdentifier(m_origins[c]));
            marks.append(QStringLiteral("?"));
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(m_table), names.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", ")));
    }
    Statement insert(*m_connection, sql);
    int index = 1;
    for (int c : changed)
        bindValue(insert.get(), index++, edited[std::size_t(c)]);
    if (sqlite3_step(insert.get()) != SQLITE_DONE)
        throw m_connection->lastError();
    // The rowid of the last insert on this connection finds the new row.
    readBack(rows, row, sqlite3_last_insert_rowid(m_connection->handle()), edited);
}

// Reads a freshly added row back into rows; when the table no longer holds it,
// the row keeps the values it was written with.
void SqliteRowWriter::readBack(RowStore &rows, int row, long long rowid,
                               const std::vector<RawValue> &edited) const
{
    QStringList columns;
    // Columns from no table are read as NULL so that the row keeps one value per result column.
    for (const QString &origin : m_origins)
        columns.append(origin.isEmpty() ? QStringLiteral("NULL") : quoteIdentifier(origin));
    Statement select(*m_connection,
                     QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                         .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(m_table)));
    sqlite3_bind_int64(select.get(), 1, rowid);
    if (sqlite3_step(select.get()) != SQLITE_ROW) {
        rows.replace(row, edited.data());
        return;
    }
    std::vector<RawValue> values(edited.size());
    // realTexts holds the text of real values that the returned views point into, so it must
    // outlive them until rows.replace.
    std::vector<QByteArray> realTexts(edited.size());
    for (int c = 0; c < int(values.size()); ++c)
        values[std::size_t(c)] = columnValue(select.get(), c, realTexts[std::size_t(c)]);
    rows.replace(row, values.data());
}

} // namespace dataset
