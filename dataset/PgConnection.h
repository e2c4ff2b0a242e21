#pragma once

#include "Params.h"
#include "PgResult.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_cancel;

class QElapsedTimer;
class QSocketNotifier;

namespace dataset {

class PgError;

// Receives the rows of a statement as they arrive from the server.
class PgRowSink
{
public:
    virtual ~PgRowSink() = default;
    // Called once, before the first row.
    virtual void columns(const std::vector<PgColumn> &columns) = 0;
    // One row: a value per column, valid only during the call.
    virtual void row(const RawValue *values) = 0;
};

// A connection to a PostgreSQL database through libpq, described by a
// connection string in either of libpq's forms: a URI
// ("postgresql://user@server:5432/database?sslmode=require") or key=value
// pairs ("host=server dbname=database"). What the string leaves out comes from
// libpq's environment variables and defaults; a password may come from
// ~/.pgpass or PGPASSWORD, or be kept apart from the string (keepPassword) or
// looked up where the program keeps passwords (setPasswordLookup), and TLS
// follows sslmode, all as libpq defines them.
//
// Statements run one at a time and wait for the server without blocking the
// thread's other work for long: OnWaiting is called about every twentieth of
// a second while a statement or a connection attempt waits, and may call
// cancel(); OnWaitEnded follows once that statement has ended. A server that
// does not answer never holds the caller: a cancelled statement whose server
// has not stopped it within a moment, and a statement that waited longer than
// WaitLimitMs, give the connection up (the next Open() makes it again), and
// the server rolls back what the abandoned session had begun. Every value goes
// to the server as a parameter ($1, $2, ...), never inside the statement text.
//
// Failures raise PgError: a Chinese text that says what happened, names the
// server and the database and says what to do, and the kind of failure.
class PgConnection : public QObject
{
    Q_OBJECT
public:
    explicit PgConnection(QObject *parent = nullptr);
    ~PgConnection() override;

    QString ConnectionString;
    // Called while a statement or a connection attempt waits for the server,
    // with the milliseconds it has waited; a busy dialog shows and may cancel.
    // An exception from it ends the statement and passes on.
    std::function<void(int waitedMs)> OnWaiting;
    // Called when a statement or a connection attempt for which OnWaiting was
    // called has ended, however it ended.
    std::function<void()> OnWaitEnded;
    // How long a statement may wait without a word from the server, in
    // milliseconds; then the connection is given up and the statement fails
    // with a PgError of kind TimedOut. 0 waits as long as it takes.
    int WaitLimitMs = 0;
    // How soon a cancelled statement gives the connection up when its server
    // has not ended it.
    static constexpr int cancelGraceMs = 300;

    // Connects when not connected; after a lost connection, reconnects (see
    // reconnect()). Throws PgError when it cannot.
    void Open();
    void Close();
    bool Connected() const;
    pg_conn *handle() const { return m_conn; }

    // Where the connection goes, as the error texts name it: "host:port" (the
    // host may be the folder of a Unix socket), the database and the role.
    QString serverName() const { return m_server; }
    QString databaseName() const { return m_database; }
    QString userName() const { return m_user; }
    // The process on the server that serves this connection; a notice that
    // this connection caused carries it.
    int backendPid() const;

    // Runs one statement with its parameters and returns its result. The
    // first statement connects; after the connection broke, every statement
    // fails as lost until Open() or reconnect() makes it again.
    PgResult exec(const QString &sql, const Params &params = Params());
    // As exec, for a statement that runs again and again with other values:
    // the server parses it once per connection (a prepared statement), and
    // each later run only binds its values. A new connection prepares it
    // again.
    PgResult execPrepared(const QString &sql, const Params &params);
    // Runs a query and hands its rows to sink as they arrive, without holding
    // the whole result in memory: single-row mode, which costs this process
    // and the server together less than COPY's text form. The sink hears of
    // the columns even when there are no rows. When the sink throws, the
    // query is ended and the exception passes on.
    void readRows(const QString &sql, const Params &params, PgRowSink &sink);
    // The server's description of a statement's result, without running it:
    // the columns with their types and the table columns they come from.
    PgResult describe(const QString &sql);
    // A COPY ... FROM STDIN under way: rows are added as the caller has them.
    class CopyIn;

    // Asks the server to stop the statement under way, which then fails with
    // a PgError of kind Cancelled; when the server has not stopped it within
    // cancelGraceMs (a server that does not answer), the connection is given
    // up instead. A connection attempt under way gives up. In a transaction
    // the request holds until the transaction ends: commit() then rolls back.
    // Does nothing when nothing runs. May be called from any thread.
    void cancel();
    // True when cancel() was called for the statement under way or for the
    // transaction it runs in.
    bool cancelRequested() const { return m_cancelRequested; }

    // Ends the transaction the caller began. When cancel() was called during
    // it, the transaction is rolled back and a PgError of kind Cancelled
    // thrown; when the connection ends while the COMMIT is under way, whether
    // it took effect is unknown: a PgError of kind Unconfirmed.
    void commit();
    // Rolls back the transaction the caller began, where the connection still
    // holds one. Never throws: a connection that is gone has ended it.
    void rollBack() noexcept;

    // Subscribes to a notice channel (LISTEN). Notices arrive through
    // notified() while the thread's event loop runs: the connection's socket
    // is watched, and notices that came with the result of a statement are
    // delivered from the event loop after it. A reconnect subscribes again.
    void listen(const QString &channel);
    void unlisten(const QString &channel);

    // A name as an identifier in a statement, quoted by libpq (a table, a
    // role, a channel: names that a statement cannot take as parameters).
    QString quoteIdentifier(const QString &name);

    // Makes the connection again (PQreset), subscribes to its channels again
    // and emits reconnected(). Throws PgError when it cannot; the connection
    // then stays broken, and another call tries again.
    void reconnect();

signals:
    void notified(const QString &channel, const QString &payload, int senderPid);
    // The connection broke while idle: the server stopped or the network
    // failed. Noticed only on a connection that listens.
    void connectionLost();
    // The connection was made again. Notices sent while it was broken are
    // lost for good: whatever they would have told must be read again.
    void reconnected();

private:
    class BusyScope;

    void connectNew();
    void ensureOpen();
    void pollConnection(pg_conn *conn, bool resetting);
    bool waitForSocket(int events);
    void giveUpIfDue(int waitedMs);
    void endWait();
    void renewCancel();
    void freeCancel();
    void sendCancelRequest();
    void abandonConnection();
    bool drainBriefly(const QElapsedTimer &since);
    void rememberNames(pg_conn *conn);
    void send(int sent);
    PgResult finishStatement();
    void readSingleRows(const std::function<int()> &sendQuery, PgRowSink &sink);
    void abandonStatement();

    void watchSocket();
    void readSocket();
    void collectNotices();
    void deliverNotices();
    static void receiveNotice(void *connection, const struct pg_result *notice);

    PgError connectError(pg_conn *conn);
    PgError statementError(const struct pg_result *result) const;
    PgError errorFor(const QByteArray &sqlState, const QString &serverText) const;
    PgError lostError() const;
    PgError timedOutError() const;
    PgError unconfirmedError() const;

    pg_conn *m_conn = nullptr;
    QString m_server;
    QString m_database;
    QString m_user;
    QStringList m_channels;
    // The statements prepared on this connection, with their names.
    std::map<QString, QByteArray> m_prepared;
    QSocketNotifier *m_notifier = nullptr;
    struct Notice
    {
        QString channel;
        QString payload;
        int senderPid;
    };
    std::deque<Notice> m_notices;
    bool m_deliveryQueued = false;
    // The SQLSTATE of the last error the server sent between statements,
    // such as the notice of a shutdown.
    QByteArray m_lastNoticeState;

    std::mutex m_cancelMutex;
    // Shared with the threads that send cancel requests, which may outlive a
    // reconnect.
    std::shared_ptr<pg_cancel> m_cancel;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancelRequested{false};
    // When cancel() was last called, in milliseconds of the steady clock.
    std::atomic<long long> m_cancelledAt{0};
    // OnWaiting has been called for the statement under way.
    bool m_waited = false;
};

// A COPY ... FROM STDIN statement on a connection, fed a row at a time by a
// caller that has its rows one by one (a reader of a file, another store).
// The rows go to the server in large blocks, in COPY's text form; the
// connection runs nothing else until the copy is finished or dropped.
class PgConnection::CopyIn
{
public:
    // Starts the statement. Throws PgError when the server refuses it, or when
    // it is no COPY FROM STDIN.
    CopyIn(PgConnection &connection, const QString &sql);
    // A copy dropped before finish() (an exception, a cancel) ends as failed on
    // the server, which discards everything it took.
    ~CopyIn();
    CopyIn(const CopyIn &) = delete;
    CopyIn &operator=(const CopyIn &) = delete;

    // The next value of the current row. Text holding a NUL character is
    // refused (DataSetError), as a parameter's is.
    void add(std::string_view utf8);
    void addNull();
    // Ends the current row.
    void endRow();
    // Sends the rest and ends the data; throws the server's error for any of
    // it (a value a column refuses). Returns the statement's result.
    PgResult finish();

private:
    void flush();

    PgConnection &m_connection;
    std::unique_ptr<BusyScope> m_busy;
    QByteArray m_block;
    bool m_inRow = false;
    bool m_finished = false;
};

} // namespace dataset
