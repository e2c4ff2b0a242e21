#pragma once

#include <QString>
#include <functional>

struct sqlite3;

namespace dataset {

class DataSetError;

// A connection to one SQLite database file, described by an OLE DB style
// connection string: "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" followed
// by the path. It is the file provider behind dataset::Connection.
// The file is opened read-write (or read-only, for readers that must never
// change it) and shared, never created, on the first Open of a query that uses
// the connection, and stays open until the connection dies, until the
// connection string names another file, or until the file it opened is
// deleted or replaced: the next Open then opens the file that the connection
// string now names.
//
// A file that fails SQLite's quick check is opened read-only: what can be read
// is read, and every write is refused with a text that says so.
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // How long a statement waits, about, for a file that another program is
    // writing: the sum of the busy handler's delays.
    static constexpr int busyTimeoutMs = 1000;

    static QString providerName() { return QStringLiteral("Microsoft.Jet.OLEDB.4.0"); }

    QString ConnectionString;
    // Open the file for reading only: a reader that must never change the file
    // sets it before Open.
    bool ReadOnly = false;
    // The file passed the quick check on another connection of this program:
    // opening it for writing does not check it again.
    bool CheckedElsewhere = false;
    // Appended to the texts about a damaged file: how the user can check or
    // repair it.
    QString RepairAdvice;
    // Called when a statement starts waiting for a lock held by another
    // program; the wait itself stays short.
    std::function<void()> OnBusyWait;

    // Opens the file if it is not open yet; throws DataSetError with a clear text
    // naming the file when it cannot. A failed opening leaves it closed, or on
    // the file it had open (one since replaced, or the one an earlier connection
    // string named).
    void Open();
    void Close();
    bool Connected() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    // The path of the open file (or of the file named by the connection string).
    QString databasePath() const;
    // True when the open file failed the quick check and was opened read-only.
    bool Damaged() const { return m_damaged; }
    // True when the open file cannot be written: SQLite opened it read-only
    // (the file's mode, a read-only disk, or ReadOnly), or its folder takes no
    // new file, where a write would put its journal.
    bool FileReadOnly() const;
    // True when the file that is open has been deleted or replaced since.
    bool fileHasMoved() const;

    // The error for the last failed call on the handle, by SQLite's result
    // code: a Chinese text naming the file and what to do, or SQLite's own text
    // for a failure that is not about the file (a statement it refuses).
    DataSetError lastError() const;
    // The error for a write refused because the file is damaged.
    DataSetError damagedError() const;
    // The error for a write refused because the file or its folder is read-only.
    DataSetError readOnlyError() const;

private:
    static int busyHandler(void *connection, int attempt);
    DataSetError errorFor(sqlite3 *db, const QString &path) const;
    sqlite3 *openFile(const QString &path, bool &damaged);

    sqlite3 *m_db = nullptr;
    // The path m_db was opened with.
    QString m_path;
    bool m_damaged = false;
};

} // namespace dataset
