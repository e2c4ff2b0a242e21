#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace cardfile {

// A connection to the SQLite file at path (the system's bytes), closed with
// the object, for the operations that work below the program's connection:
// making, checking and recovering card files. Opening throws cardfile::Error
// CannotOpen.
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

} // namespace cardfile
