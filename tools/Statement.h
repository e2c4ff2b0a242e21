#pragma once

#include "CardFile.h"

#include <QByteArray>
#include <sqlite3.h>

namespace tools {

// A prepared statement, finalized with the object; a statement that does not
// prepare is a CardFileError with SQLite's text.
class Statement
{
public:
    Statement(sqlite3 *db, const QByteArray &sql)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            throw CardFileError(QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    operator sqlite3_stmt *() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace tools
