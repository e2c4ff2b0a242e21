#include "PgRowWriter.h"

#include "Params.h"
#include "PgConnection.h"
#include "PgResult.h"
#include "RowConflictError.h"

#include <algorithm>
#include <libpq-fe.h>
#include <map>

namespace dataset {

namespace {

void addValue(Params &params, const RawValue &value)
{
    if (value.isNull)
        params.addNull();
    else
        params.add(value.text);
}

// The row of a one-row result as values for a row store.
std::vector<RawValue> rowValues(const PgResult &result, const std::vector<RawValue> &like)
{
    std::vector<RawValue> values(like.size());
    for (int c = 0; c < int(values.size()); ++c) {
        RawValue &value = values[std::size_t(c)];
        value.isNull = result.isNull(0, c);
        value.text = value.isNull ? std::string_view() : result.utf8(0, c);
        value.type = like[std::size_t(c)].type;
    }
    return values;
}

} // namespace

void PgRowWriter::describe(PgConnection &connection, const PgResult &description)
{
    const PGresult *result = description.get();
    const int columns = result ? PQnfields(result) : 0;
    m_table.clear();
    m_origins.clear();
    m_names.clear();
    m_identity.clear();
    m_checked.clear();
    m_updates.clear();
    m_inserts.clear();
    m_keyed = false;
    m_writable = false;
    Oid table = InvalidOid;
    for (int c = 0; c < columns; ++c) {
        m_names.append(QString::fromUtf8(PQfname(result, c)));
        if (table == InvalidOid)
            table = PQftable(result, c);
    }
    if (table == InvalidOid) {
        for (int c = 0; c < columns; ++c)
            m_origins.append(QString());
        return;
    }
    // The table's name as a statement writes it, whether this role may add
    // and change its rows, and its columns with their part in the key: one
    // round trip.
    const PgResult info = connection.exec(
        QStringLiteral(
            "SELECT c.oid::regclass::text,"
            " has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE'),"
            " a.attnum, quote_ident(a.attname), COALESCE(a.attnum = ANY(i.indkey), false)"
            " FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0"
            " AND NOT a.attisdropped"
            " LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary"
            " WHERE c.oid = $1"),
        Params().add((long long)table));
    std::map<int, QString> names;
    std::vector<int> keyColumns;
    for (int r = 0; r < info.rowCount(); ++r) {
        m_table = info.text(r, 0);
        m_writable = info.text(r, 1) == QLatin1String("t");
        const int number = info.text(r, 2).toInt();
        names[number] = info.text(r, 3);
        if (info.text(r, 4) == QLatin1String("t"))
            keyColumns.push_back(number);
    }
    for (int c = 0; c < columns; ++c) {
        const bool fromTable = PQftable(result, c) == table;
        m_origins.append(fromTable ? names[PQftablecol(result, c)] : QString());
    }
    for (int key : keyColumns) {
        const qsizetype at = m_origins.indexOf(names[key]);
        if (at < 0) {
            m_identity.clear();
            break;
        }
        m_identity.push_back(int(at));
    }
    m_keyed = !m_identity.empty();
    if (!m_keyed)
        for (int c = 0; c < columns; ++c)
            if (!m_origins[c].isEmpty())
                m_identity.push_back(c);
    // Every column read from the table must be as it was read: a colleague's
    // change to any of them is shown to the user rather than overwritten. The
    // key's columns come first, compared with "=", which the key's index
    // serves (a key value is never NULL).
    m_checked = m_identity;
    if (m_keyed)
        for (int c = 0; c < columns; ++c)
            if (!m_origins[c].isEmpty() &&
                std::find(m_identity.begin(), m_identity.end(), c) == m_identity.end())
                m_checked.push_back(c);
}

QString PgRowWriter::selectList() const
{
    QStringList columns;
    for (const QString &origin : m_origins)
        columns.append(origin.isEmpty() ? QStringLiteral("NULL") : origin);
    return columns.join(QStringLiteral(", "));
}

void PgRowWriter::write(PgConnection &connection, RowStore &rows, int row,
                        const std::vector<RawValue> &edited, const std::vector<bool> &assigned,
                        bool newRow) const
{
    std::vector<RawValue> original;
    rows.values(row, original);
    std::vector<int> changed;
    for (std::size_t c = 0; c < edited.size(); ++c) {
        if (!assigned[c] || m_origins[int(c)].isEmpty())
            continue;
        const bool same =
            edited[c].isNull == original[c].isNull && edited[c].text == original[c].text;
        if (newRow || !same)
            changed.push_back(int(c));
    }
    if (!newRow && changed.empty())
        return;
    connection.exec(QStringLiteral("BEGIN"));
    PgResult result;
    try {
        result = newRow ? insert(connection, edited, changed)
                        : update(connection, original, edited, changed);
        connection.commit();
    } catch (...) {
        connection.rollBack();
        throw;
    }
    const std::vector<RawValue> values = rowValues(result, newRow ? edited : original);
    rows.replace(row, values.data());
}

// Writes the changed columns where the row still holds every value it was
// read with; returns what the table then holds.
PgResult PgRowWriter::update(PgConnection &connection, const std::vector<RawValue> &original,
                             const std::vector<RawValue> &edited,
                             const std::vector<int> &changed) const
{
    Params params;
    for (int c : changed)
        addValue(params, edited[std::size_t(c)]);
    for (int c : m_checked)
        addValue(params, original[std::size_t(c)]);
    PgResult result = connection.execPrepared(updateStatement(changed), params);
    if (result.rowCount() == 0)
        conflict(connection, original);
    return result;
}

// The statement for a change of these columns, made once: its parameters are
// the new values, then the values of m_checked as the row was read.
const QString &PgRowWriter::updateStatement(const std::vector<int> &changed) const
{
    QString &sql = m_updates[changed];
    if (!sql.isEmpty())
        return sql;
    int number = 0;
    QStringList sets;
    for (int c : changed)
        sets.append(QStringLiteral("%1 = $%2").arg(m_origins[c]).arg(++number));
    QStringList where;
    for (std::size_t i = 0; i < m_checked.size(); ++i)
        where.append((m_keyed && i < m_identity.size()
                          ? QStringLiteral("%1 = $%2")
                          : QStringLiteral("%1 IS NOT DISTINCT FROM $%2"))
                         .arg(m_origins[m_checked[i]])
                         .arg(++number));
    // The key finds the row through its index; without a key, only one row
    // is written, since the table may hold twins.
    const QString form = m_keyed ? QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                                 : QStringLiteral("UPDATE %1 SET %2 WHERE ctid = (SELECT ctid "
                                                  "FROM %1 WHERE %3 LIMIT 1 FOR UPDATE) "
                                                  "RETURNING %4");
    sql = form.arg(m_table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")),
                   selectList());
    return sql;
}

PgResult PgRowWriter::insert(PgConnection &connection, const std::vector<RawValue> &edited,
                             const std::vector<int> &changed) const
{
    Params params;
    for (int c : changed)
        addValue(params, edited[std::size_t(c)]);
    return connection.execPrepared(insertStatement(changed), params);
}

const QString &PgRowWriter::insertStatement(const std::vector<int> &changed) const
{
    QString &sql = m_inserts[changed];
    if (!sql.isEmpty())
        return sql;
    QStringList names;
    QStringList marks;
    for (int c : changed) {
        names.append(m_origins[c]);
        marks.append(QStringLiteral("$%1").arg(marks.size() + 1));
    }
    sql = changed.empty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2")
                                .arg(m_table, selectList())
                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                .arg(m_table, names.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")), selectList());
    return sql;
}

// The row was not found as it was read: says whether it is gone or how it
// reads now.
void PgRowWriter::conflict(PgConnection &connection, const std::vector<RawValue> &original) const
{
    const QString where = QStringLiteral("服务器：'%1'，数据库：'%2'")
                              .arg(connection.serverName(), connection.databaseName());
    if (m_keyed) {
        Params params;
        QStringList keys;
        for (int c : m_identity) {
            addValue(params, original[std::size_t(c)]);
            keys.append(QStringLiteral("%1 = $%2").arg(m_origins[c]).arg(params.count()));
        }
        const PgResult now =
            connection.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                .arg(selectList(), m_table, keys.join(QStringLiteral(" AND "))),
                            params);
        if (now.rowCount() > 0) {
            QStringList theirs;
            for (int c = 0; c < now.columnCount(); ++c)
                theirs.append(now.text(0, c));
            throw RowConflictError(
                RowConflictError::Kind::Changed,
                QStringLiteral("在您读出这条记录之后，别人修改了它。您的修改没有保存，"
                               "数据库中仍是别人修改后的内容。") +
                    where,
                m_names, theirs);
        }
    }
    throw RowConflictError(RowConflictError::Kind::Removed,
                           QStringLiteral("在您读出这条记录之后，别人删除了它（或修改了它的内容）。"
                                          "您的修改没有保存。") +
                               where,
                           m_names);
}

} // namespace dataset
