/*
 * Wraps an SQLite connection and its statements so that failures become dataset::DataSetError
 * messages naming the file. DatabaseFile owns a connection from opening until destruction; close()
 * hands the close result to the caller, and after a successful close the destructor has only a
 * null handle left. CardStatement and execute put "Cannot use the card file" before a message when
 * they are given a path.
 */
#include "CardStatement.h"

#include "DataSetError.h"

#include <QFile>

#include <sqlite3.h>

namespace tools {

namespace {

QString failureContext(const QString &path)
{
    // An empty path leaves the context empty, so the message stands alone.
    return path.isEmpty() ? QString() : QStringLiteral("Cannot use the card file '%1'").arg(path);
}

} // namespace

CardStatement::CardStatement(sqlite3 *db, const QString &path, const QString &sql)
    : dataset::Statement(db, sql.toUtf8(), failureContext(path))
{
}

DatabaseFile::DatabaseFile(const QByteArray &path, int flags)
{
    const int rc = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails; its message is used when there
        // is one, otherwise the text of the return code. The handle is closed here because the
        // destructor does not run when a constructor throws.
        const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        throw dataset::DataSetError(
            QStringLiteral("Cannot open '%1': %2").arg(QFile::decodeName(path), reason));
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
    // Unlike sqlite3_close_v2, sqlite3_close fails while statements are unfinalized; the handle is
    // kept in that case, so the destructor still closes it.
    const int rc = sqlite3_close(m_db);
    if (rc == SQLITE_OK)
        m_db = nullptr;
    return rc;
}

void execute(sqlite3 *db, const QString &path, const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
        throw dataset::DataSetError(
            path.isEmpty() ? reason : failureContext(path) + QStringLiteral(": ") + reason);
    }
}

} // namespace tools
