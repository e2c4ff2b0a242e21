/*
 * Owns one SQLite connection: a failed open throws CannotOpen, and close can be tried early.
 */
#include "DatabaseFile.h"

#include "Error.h"

#include <sqlite3.h>

namespace cardfile {

DatabaseFile::DatabaseFile(const QByteArray &path, int flags)
{
    const int rc = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still yield a handle, which holds the better message and must be
        // closed.
        const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        throw Error(Error::Kind::CannotOpen, displayName(path), reason);
    }
}

DatabaseFile::~DatabaseFile()
{
    sqlite3_close_v2(m_db);
}

QString DatabaseFile::error() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

int DatabaseFile::close()
{
    // A refused close keeps m_db, so the destructor closes it later.
    const int rc = sqlite3_close(m_db);
    if (rc == SQLITE_OK)
        m_db = nullptr;
    return rc;
}

} // namespace cardfile
