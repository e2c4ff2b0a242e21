/*
 * Wraps a prepared SQLite statement and a one-shot execute. Every SQLite failure becomes a
 * DataSetError with sqlite3_errmsg's text, prefixed with the card file's path when one is known.
 */
#include "Statement.h"

#include "CardFile.h"

#include <sqlite3.h>

namespace tools {

namespace {

[[noreturn]] void failOn(sqlite3 *db, const QString &path)
{
    // With no path, the bare SQLite message is used.
    if (path.isEmpty())
        throw dataset::DataSetError(QString::fromUtf8(sqlite3_errmsg(db)));
    throw dataset::DataSetError(QStringLiteral("Cannot use the card file '%1': %2")
                                    .arg(path, QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace

// The delegated constructor prepares the statement before m_path is set, so a prepare failure here
// reports without the path.
Statement::Statement(sqlite3 *db, const QString &path, const QString &sql)
    : Statement(db, sql.toUtf8())
{
    m_path = path;
}

Statement::Statement(sqlite3 *db, const QByteArray &sql) : m_db(db)
{
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail();
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, long long value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail();
}

// Returns true for SQLITE_ROW and false for SQLITE_DONE; any other code throws.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

long long Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string_view Statement::utf8(int column) const
{
    // A NULL column gives an empty view. The view points into SQLite's memory, which stays valid
    // only until the next step, reset or finalize.
    const unsigned char *text = sqlite3_column_text(m_stmt, column);
    if (!text)
        return std::string_view();
    return std::string_view(reinterpret_cast<const char *>(text),
                            std::size_t(sqlite3_column_bytes(m_stmt, column)));
}

QString Statement::text(int column) const
{
    const std::string_view value = utf8(column);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

void Statement::fail() const
{
    failOn(m_db, m_path);
}

void execute(sqlite3 *db, const QString &path, const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failOn(db, path);
}

} // namespace tools
