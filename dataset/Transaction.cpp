#include "Transaction.h"

#include "DataSetError.h"

#include <sqlite3.h>

namespace dataset {

Transaction::Transaction(sqlite3 *db, Lock lock, const QString &context)
    : m_db(db), m_context(context)
{
    execute(lock == Lock::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    m_open = true;
}

Transaction::~Transaction()
{
    // Nothing to report here: a rollback that fails still ends the
    // transaction when the connection closes, and the error that unwound the
    // scope is the one to show.
    if (m_open)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    execute("COMMIT");
    m_open = false;
}

void Transaction::execute(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return;
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    throw DataSetError(m_context.isEmpty() ? reason : m_context + QStringLiteral(": ") + reason);
}

} // namespace dataset
