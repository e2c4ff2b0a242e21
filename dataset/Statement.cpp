/*
 * Wraps one SQLite prepared statement. The constructors prepare the SQL, the bind calls set
 * parameters, step() moves through the rows and the column readers read the current row. Every
 * failure goes through fail(). That call throws the Connection's own error when the statement was
 * made on one, and otherwise SQLite's message after the context. The non-throwing constructor does
 * the prepare for the other two, which then check its result.
 */
#include "Statement.h"

#include "Connection.h"
#include "DataSetError.h"

#include <sqlite3.h>

namespace dataset {

Statement::Statement(sqlite3 *db, const QByteArray &sql, const QString &context)
    : Statement(db, sql, NoThrow())
{
    // Set before the check, so that fail() already puts the context in front of SQLite's reason.
    m_context = context;
    if (m_prepareResult != SQLITE_OK)
        fail();
}

Statement::Statement(sqlite3 *db, const QByteArray &sql, NoThrow)
    : m_db(db),
      m_prepareResult(sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr))
{
}

Statement::Statement(const Connection &connection, const QString &sql)
    : Statement(connection.handle(), sql.toUtf8(), NoThrow())
{
    // Set before the check, so that a failed prepare throws the connection's own error instead of
    // SQLite's bare message.
    m_connection = &connection;
    if (m_prepareResult != SQLITE_OK)
        fail();
}

Statement::~Statement()
{
    // A failed prepare can leave m_stmt null, and finalizing a null statement does nothing.
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, long long value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail();
}

void Statement::bindText(int index, const char *utf8, int size)
{
    if (sqlite3_bind_text(m_stmt, index, utf8, size, SQLITE_STATIC) != SQLITE_OK)
        fail();
}

void Statement::bindTransient(int index, const QByteArray &utf8)
{
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail();
}

void Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail();
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other result code, such as a busy file or a broken constraint, throws here; fail() never
    // returns.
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
    // The text is fetched before its byte count, so the count is that of the UTF-8 form just
    // produced.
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
    if (m_connection)
        throw m_connection->lastError();
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    throw DataSetError(m_context.isEmpty() ? reason : m_context + QStringLiteral(": ") + reason);
}

} // namespace dataset
