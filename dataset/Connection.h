#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3;

namespace dataset {

class DataSetError;
class PgConnection;
class SqliteConnection;

// The connection to one store of rows, described by a connection string. A
// string of the OLE DB form "Provider=Microsoft.Jet.OLEDB.4.0;Data Source="
// followed by a path names an SQLite file (see SqliteConnection); a
// "postgresql://" URI or libpq's "key=value" pairs name a database on a
// PostgreSQL server (see PgConnection). Queries use the connection without
// knowing which store it has; only a caller that runs SQLite statements of its
// own uses handle().
//
// A file is opened read-write (or read-only, for readers that must never
// change it), shared and never created, on the first Open of a query, and
// stays open until the connection dies, until the connection string names
// another store, or until the file it opened is deleted or replaced. A file
// that fails SQLite's quick check is opened read-only: what can be read is
// read, and every write is refused with a text that says so.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // How long a statement waits, about, for a file that another program is
    // writing: the sum of the busy handler's delays.
    static constexpr int busyTimeoutMs = 1000;

    static QString providerName() { return QStringLiteral("Microsoft.Jet.OLEDB.4.0"); }
    // True for a PostgreSQL connection string: a postgresql:// or postgres://
    // URI, or libpq's key=value pairs.
    static bool isServerString(const QString &connectionString);

    QString ConnectionString;
    // Open the file for reading only: a reader that must never change the file
    // sets it before Open.
    bool ReadOnly = false;
    // The file passed SQLite's quick check when a connection of this program
    // opened it before (a worker's connection beside a window's own): opening
    // it for writing does not check it again, a read of the whole file.
    bool CheckedElsewhere = false;
    // Appended to the texts about a damaged file: how the user can check or
    // repair it.
    QString RepairAdvice;
    // Called when a statement starts waiting for a lock held by another
    // program; the wait itself stays short.
    std::function<void()> OnBusyWait;
    // Called while a statement waits for the server, with the milliseconds it
    // has waited; it may call cancel().
    std::function<void(int waitedMs)> OnServerWait;

    // Opens the store if it is not open yet; throws DataSetError with a clear
    // text naming the file, or the server and database, when it cannot. A
    // failed opening leaves it closed, or on the file it had open (one since
    // replaced, or the one an earlier connection string named).
    void Open();
    void Close();
    bool Connected() const;
    // True when the connection string names a server.
    bool isServer() const;
    // The SQLite handle of an open file (nullptr before it opens); on a
    // server, a DataSetError saying the operation works on files only.
    sqlite3 *handle() const;
    // The server connection; nullptr when the store is a file.
    PgConnection *server() const { return isServer() ? m_pg.get() : nullptr; }
    // The path of the open file (or of the file named by the connection
    // string); for a server, the server and database.
    QString databasePath() const;
    // True when the open file failed the quick check and was opened read-only.
    bool Damaged() const;
    // True when the store cannot be written: SQLite opened the file read-only
    // (the file's mode, a read-only disk, or ReadOnly), its folder takes no new
    // file, where a write would put its journal, or the server's role may not
    // change the table that a query last read (see noteWritable).
    bool FileReadOnly() const;
    // True when the file that is open has been deleted or replaced since.
    bool fileHasMoved() const;

    // The error for the last failed call on the SQLite handle, by SQLite's
    // result code: a Chinese text naming the file and what to do, or SQLite's
    // own text for a failure that is not about the file.
    DataSetError lastError() const;
    // The error for a write refused because the file is damaged.
    DataSetError damagedError() const;
    // The error for a write refused because the file, its folder, or the
    // role on the server is read-only.
    DataSetError readOnlyError() const;

    // Whether the server's role may add and change rows of the table a query
    // reads; a query tells it after each load.
    void noteWritable(bool writable) { m_serverWritable = writable; }

    // Asks the server to stop the statement under way; nothing on a file.
    void cancel();
    // Subscribes to a notice channel of the server (before reading, so that
    // no change is missed between the read and the subscription); nothing on
    // a file, where no other program announces its changes.
    void listen(const QString &channel);
    // The server process of this connection, whose own notices it may skip;
    // 0 on a file or before connecting.
    int backendPid() const;

    // Runs a reading step on the server; when the connection turns out to be
    // gone (the server restarted, the network dropped), connects again once
    // and runs it again. A second failure passes on.
    void readWithReconnect(const std::function<void()> &step);

signals:
    void notified(const QString &channel, const QString &payload, int senderPid);
    // The server connection was made again; notices sent meanwhile are lost.
    void reconnected();

private:
    void ensureProvider();

    std::unique_ptr<SqliteConnection> m_sqlite;
    std::unique_ptr<PgConnection> m_pg;
    bool m_serverWritable = true;
    // isServer() for the connection string last asked about: it is asked at
    // every statement and every post.
    mutable QString m_checkedString;
    mutable bool m_checkedIsServer = false;
};

} // namespace dataset
