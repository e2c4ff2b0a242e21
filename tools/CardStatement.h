#pragma once

#include "Statement.h"

#include <QByteArray>
#include <QString>

namespace tools {

// A statement on an open card file: a failure names the file and SQLite's
// reason, or gives SQLite's reason alone where no file name is given.
class CardStatement : public dataset::Statement
{
public:
    CardStatement(sqlite3 *db, const QString &path, const QString &sql);
    CardStatement(sqlite3 *db, const QByteArray &sql) : dataset::Statement(db, sql) {}
};

// A connection to the SQLite file at path (the system's bytes), closed with
// the object. Opening throws dataset::DataSetError "Cannot open '<file>':
// <reason>".
class DatabaseFile
{
public:
    DatabaseFile(const QByteArray &path, int flags);
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile &) = delete;
    DatabaseFile &operator=(const DatabaseFile &) = delete;

    sqlite3 *handle() const { return m_db; }
    // SQLite's text for the last failed call.
    QString error() const;
    // Closes the file now: SQLite's result code, SQLITE_OK once it is closed
    // (it stays open, to be closed with the object, when SQLite refuses).
    int close();

private:
    sqlite3 *m_db = nullptr;
};

// Runs statements that return no rows, such as BEGIN or COMMIT.
void execute(sqlite3 *db, const QString &path, const QString &sql);

} // namespace tools
