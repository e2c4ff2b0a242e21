#include "PgConnection.h"

#include "PgError.h"
#include "ServerPasswords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <chrono>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace dataset {

namespace {

// How long one wait for the server's socket lasts before OnWaiting is called;
// after a cancel, how often the wait looks whether the server has ended the
// statement.
constexpr int waitSliceMs = 50;
constexpr int cancelSliceMs = 20;

// The data of a COPY goes to the server in blocks of about this size: each
// PQputCopyData costs a little, a row is small.
constexpr qsizetype copyBlockSize = 1 << 20;

// The SQLSTATE codes that get texts of their own (PostgreSQL's errcodes.txt).
const QByteArray invalidPassword = QByteArrayLiteral("28P01");
const QByteArray invalidAuthorization = QByteArrayLiteral("28000");
const QByteArray invalidCatalogName = QByteArrayLiteral("3D000");
const QByteArray insufficientPrivilege = QByteArrayLiteral("42501");
const QByteArray tooManyConnections = QByteArrayLiteral("53300");
const QByteArray queryCanceled = QByteArrayLiteral("57014");
const QByteArray adminShutdown = QByteArrayLiteral("57P01");
const QByteArray crashShutdown = QByteArrayLiteral("57P02");
const QByteArray cannotConnectNow = QByteArrayLiteral("57P03");
const QByteArray connectionExceptionClass = QByteArrayLiteral("08");

bool isShutdown(const QByteArray &sqlState)
{
    return sqlState == adminShutdown || sqlState == crashShutdown || sqlState == cannotConnectNow;
}

// libpq reports an error of the connection attempt only as text. With the
// verbose error form, the server's SQLSTATE stands after the severity in a
// fixed layout ("FATAL:  28P01: password authentication failed ..."), whatever
// the language of the server's messages; the last one is the one that ended
// the attempt.
QByteArray sqlStateInMessage(const char *message)
{
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
    QByteArray state;
    auto matches = code.globalMatch(QString::fromUtf8(message));
    while (matches.hasNext())
        state = matches.next().captured(1).toLatin1();
    return state;
}

long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Marks the connection busy for one statement: a second statement meanwhile
// (from a handler that OnWaiting let run) is refused, and the socket watcher
// stays quiet while the statement reads the socket itself. Afterwards, a
// statement that an exception interrupted is ended, the notices that arrived
// with the statement's result are delivered from the event loop, and
// OnWaitEnded hears of the end of a statement that waited.
class PgConnection::BusyScope
{
public:
    explicit BusyScope(PgConnection &connection) : m_connection(connection)
    {
        if (connection.m_busy.exchange(true))
            throw PgError(PgError::Kind::Busy,
                          QStringLiteral("上一个数据库操作还没有完成，这次操作没有进行。"
                                         "请等它完成后再试。"));
        // A cancel holds for the rest of the transaction it came in.
        if (!connection.m_conn || PQtransactionStatus(connection.m_conn) == PQTRANS_IDLE)
            connection.m_cancelRequested = false;
        if (connection.m_notifier)
            connection.m_notifier->setEnabled(false);
    }
    ~BusyScope()
    {
        // A statement left unfinished by an exception (from the sink, from
        // OnWaiting) is ended, so that the connection takes the next one.
        pg_conn *conn = m_connection.m_conn;
        if (conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_ACTIVE)
            m_connection.abandonStatement();
        m_connection.m_busy = false;
        if (conn && !m_connection.m_channels.isEmpty())
            m_connection.collectNotices();
        if (m_connection.m_notifier && PQstatus(conn) == CONNECTION_OK)
            m_connection.m_notifier->setEnabled(true);
        m_connection.endWait();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    PgConnection &m_connection;
};

PgConnection::PgConnection(QObject *parent) : QObject(parent) {}

PgConnection::~PgConnection()
{
    Close();
}

bool PgConnection::Connected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

int PgConnection::backendPid() const
{
    return m_conn ? PQbackendPID(m_conn) : 0;
}

void PgConnection::Open()
{
    if (Connected())
        return;
    if (m_conn)
        reconnect();
    else
        connectNew();
}

void PgConnection::connectNew()
{
    const QByteArray conninfo = ConnectionString.toUtf8();
    char *parseError = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(conninfo.constData(), &parseError);
    PQfreemem(parseError);
    if (!parsed)
        // libpq's reason may quote a piece of the string, which may hold a
        // password: it is not shown.
        throw PgError(PgError::Kind::BadConnectionString,
                      QStringLiteral("数据库连接字符串写得不对，无法连接。请按 "
                                     "postgresql://用户@服务器:端口/数据库 或 "
                                     "host=服务器 port=端口 dbname=数据库 user=用户 "
                                     "的写法检查它。"));
    PQconninfoFree(parsed);

    // The string's own settings override the name reported to the server;
    // the client encoding is always UTF-8, the program's own. A password kept
    // apart from the string comes last, so that it counts.
    const QByteArray application = QCoreApplication::applicationName().toUtf8();
    const QByteArray password = keptPassword(ConnectionString).toUtf8();
    const char *const keywords[] = {"fallback_application_name", "dbname", "client_encoding",
                                    password.isEmpty() ? nullptr : "password", nullptr};
    const char *const values[] = {application.constData(), conninfo.constData(), "UTF8",
                                  password.constData(), nullptr};
    PGconn *conn = PQconnectStartParams(keywords, values, 1);
    if (!conn)
        throw std::bad_alloc();
    try {
        PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
        m_cancelRequested = false;
        pollConnection(conn, false);
    } catch (const PgError &) {
        // A server that asks for a password nothing gave: the program's own
        // place for passwords (the keyring) may have it, once.
        const bool askedForPassword = password.isEmpty() && PQconnectionNeedsPassword(conn);
        const ServerAddress resolved{QString::fromUtf8(PQhost(conn)),
                                     QString::fromUtf8(PQport(conn)), QString::fromUtf8(PQdb(conn)),
                                     QString::fromUtf8(PQuser(conn))};
        PQfinish(conn);
        const QString found =
            askedForPassword ? lookUpPassword(ConnectionString, resolved) : QString();
        if (found.isEmpty())
            throw;
        keepPassword(ConnectionString, found);
        connectNew();
        return;
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    PQsetNoticeReceiver(conn, &PgConnection::receiveNotice, this);
    m_conn = conn;
    m_lastNoticeState.clear();
    rememberNames(conn);
    renewCancel();
}

// Drives a connection attempt (or a reset) to its end, waiting on the socket
// in slices; throws the attempt's error.
void PgConnection::pollConnection(pg_conn *conn, bool resetting)
{
    if (PQstatus(conn) == CONNECTION_BAD)
        throw connectError(conn);
    struct WaitEnd
    {
        PgConnection &connection;
        ~WaitEnd() { connection.endWait(); }
    } waitEnd{*this};
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    QElapsedTimer waited;
    waited.start();
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        pollfd wanted{PQsocket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        while (wanted.fd >= 0 && ::poll(&wanted, 1, waitSliceMs) == 0) {
            m_waited = true;
            if (OnWaiting)
                OnWaiting(int(waited.elapsed()));
            if (m_cancelRequested)
                throw PgError(PgError::Kind::Cancelled,
                              QStringLiteral("连接数据库服务器的操作已取消。服务器：'%1:%2'，"
                                             "数据库：'%3'")
                                  .arg(QString::fromUtf8(PQhost(conn)),
                                       QString::fromUtf8(PQport(conn)),
                                       QString::fromUtf8(PQdb(conn))));
            if (WaitLimitMs > 0 && waited.elapsed() >= WaitLimitMs) {
                rememberNames(conn);
                throw timedOutError();
            }
        }
        status = resetting ? PQresetPoll(conn) : PQconnectPoll(conn);
    }
    if (status == PGRES_POLLING_FAILED)
        throw connectError(conn);
}

void PgConnection::rememberNames(pg_conn *conn)
{
    const QString host = QString::fromUtf8(PQhost(conn));
    const QString port = QString::fromUtf8(PQport(conn));
    m_server = port.isEmpty() ? host : host + QLatin1Char(':') + port;
    m_database = QString::fromUtf8(PQdb(conn));
    m_user = QString::fromUtf8(PQuser(conn));
}

void PgConnection::renewCancel()
{
    std::shared_ptr<pg_cancel> fresh(PQgetCancel(m_conn), PQfreeCancel);
    const std::lock_guard<std::mutex> lock(m_cancelMutex);
    m_cancel = std::move(fresh);
}

void PgConnection::freeCancel()
{
    const std::lock_guard<std::mutex> lock(m_cancelMutex);
    m_cancel.reset();
}

// libpq's cancel request waits until the server has taken it, which a server
// that does not answer never does: it goes from a thread of its own, and the
// statement's wait gives the connection up when the server has not ended the
// statement soon. The caller holds m_cancelMutex.
void PgConnection::sendCancelRequest()
{
    if (!m_cancel)
        return;
    std::thread([request = m_cancel] {
        char reason[256];
        PQcancel(request.get(), reason, int(sizeof reason));
    }).detach();
}

void PgConnection::Close()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_channels.clear();
    m_notices.clear();
    m_prepared.clear();
    freeCancel();
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

void PgConnection::cancel()
{
    m_cancelledAt = steadyMs();
    m_cancelRequested = true;
    const std::lock_guard<std::mutex> lock(m_cancelMutex);
    if (m_busy)
        sendCancelRequest();
}

void PgConnection::commit()
{
    if (m_cancelRequested) {
        rollBack();
        throw errorFor(queryCanceled, QString());
    }
    // A connection that broke before the COMMIT was sent has lost the
    // transaction.
    if (!Connected())
        throw lostError();
    try {
        exec(QStringLiteral("COMMIT"));
    } catch (const PgError &error) {
        if (error.connectionGone() || error.kind() == PgError::Kind::Cancelled ||
            error.kind() == PgError::Kind::TimedOut)
            throw unconfirmedError();
        throw;
    }
}

void PgConnection::rollBack() noexcept
{
    try {
        if (Connected() && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // A connection that broke has ended the transaction on the server.
    }
}

// Gives the connection up at once, without waiting for the server: its socket
// is shut, so that libpq reads its end and takes the connection as broken, and
// the server, when it next reads or writes it, ends the session and rolls back
// whatever transaction it held. The next Open() connects again.
void PgConnection::abandonConnection()
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    ::shutdown(PQsocket(m_conn), SHUT_RDWR);
    for (int read = 0; read < 1000 && PQstatus(m_conn) == CONNECTION_OK; ++read)
        if (!PQconsumeInput(m_conn))
            break;
}

void PgConnection::reconnect()
{
    if (!m_conn) {
        connectNew();
    } else {
        delete m_notifier;
        m_notifier = nullptr;
        freeCancel();
        PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
        m_cancelRequested = false;
        // The server forgets a connection's prepared statements with it.
        m_prepared.clear();
        if (!PQresetStart(m_conn))
            throw connectError(m_conn);
        pollConnection(m_conn, true);
        PQsetErrorVerbosity(m_conn, PQERRORS_DEFAULT);
        m_lastNoticeState.clear();
        rememberNames(m_conn);
        renewCancel();
    }
    const QStringList channels = m_channels;
    m_channels.clear();
    for (const QString &channel : channels)
        listen(channel);
    emit reconnected();
}

// Waits until the socket is ready for events, calling OnWaiting between
// slices; false when the connection broke. Gives the connection up when a
// cancel has not ended the statement, or the server has said nothing for
// WaitLimitMs.
bool PgConnection::waitForSocket(int events)
{
    QElapsedTimer waited;
    waited.start();
    pollfd wanted{PQsocket(m_conn), short(events), 0};
    if (wanted.fd < 0)
        return false;
    while (::poll(&wanted, 1, m_cancelRequested ? cancelSliceMs : waitSliceMs) == 0) {
        m_waited = true;
        if (OnWaiting)
            OnWaiting(int(waited.elapsed()));
        giveUpIfDue(int(waited.elapsed()));
    }
    return true;
}

void PgConnection::giveUpIfDue(int waitedMs)
{
    if (m_cancelRequested && steadyMs() - m_cancelledAt >= cancelGraceMs) {
        abandonConnection();
        throw errorFor(queryCanceled, QString());
    }
    if (WaitLimitMs > 0 && waitedMs >= WaitLimitMs) {
        abandonConnection();
        throw timedOutError();
    }
}

void PgConnection::endWait()
{
    if (!m_waited)
        return;
    m_waited = false;
    if (OnWaitEnded)
        OnWaitEnded();
}

void PgConnection::send(int sent)
{
    if (!sent)
        throw statementError(nullptr);
}

// Collects every result of the statement sent last, waiting for them; throws
// the first error among them, else returns the last result.
PgResult PgConnection::finishStatement()
{
    PgResult last;
    PgResult error;
    bool refusedCopy = false;
    for (;;) {
        while (PQisBusy(m_conn) && waitForSocket(POLLIN) && PQconsumeInput(m_conn)) {
        }
        PGresult *result = PQgetResult(m_conn);
        if (!result)
            break;
        switch (PQresultStatus(result)) {
        case PGRES_COPY_OUT:
            PQclear(result);
            for (char *row = nullptr; PQgetCopyData(m_conn, &row, 0) > 0; row = nullptr)
                PQfreemem(row);
            refusedCopy = true;
            break;
        case PGRES_COPY_IN:
            PQclear(result);
            PQputCopyEnd(m_conn, "COPY FROM STDIN is not supported here");
            break;
        case PGRES_FATAL_ERROR:
        case PGRES_BAD_RESPONSE:
        case PGRES_NONFATAL_ERROR:
            if (!error.get())
                error = PgResult(result);
            else
                PQclear(result);
            break;
        default:
            last = PgResult(result);
            break;
        }
    }
    if (error.get())
        throw statementError(error.get());
    if (PQstatus(m_conn) == CONNECTION_BAD)
        throw lostError();
    if (refusedCopy)
        throw PgError(PgError::Kind::Statement,
                      QStringLiteral("COPY 语句的数据只能逐行读取，这里不能执行它。"));
    return last;
}

// Connects on the first statement; a connection that broke stays broken
// until Open() or reconnect(), since a statement on a new connection would
// run outside the transaction the caller may have begun on the old one.
void PgConnection::ensureOpen()
{
    if (!m_conn)
        connectNew();
    else if (PQstatus(m_conn) == CONNECTION_BAD)
        throw lostError();
}

PgResult PgConnection::exec(const QString &sql, const Params &params)
{
    ensureOpen();
    const BusyScope busy(*this);
    const QByteArray text = sql.toUtf8();
    send(PQsendQueryParams(m_conn, text.constData(), params.count(), nullptr, params.values(),
                           nullptr, nullptr, 0));
    return finishStatement();
}

PgResult PgConnection::execPrepared(const QString &sql, const Params &params)
{
    ensureOpen();
    const BusyScope busy(*this);
    auto prepared = m_prepared.find(sql);
    if (prepared == m_prepared.end()) {
        const QByteArray name = "namecards_" + QByteArray::number(qulonglong(m_prepared.size()));
        const QByteArray text = sql.toUtf8();
        send(PQsendPrepare(m_conn, name.constData(), text.constData(), params.count(), nullptr));
        finishStatement();
        prepared = m_prepared.emplace(sql, name).first;
    }
    send(PQsendQueryPrepared(m_conn, prepared->second.constData(), params.count(), params.values(),
                             nullptr, nullptr, 0));
    return finishStatement();
}

void PgConnection::readRows(const QString &sql, const Params &params, PgRowSink &sink)
{
    ensureOpen();
    const BusyScope busy(*this);
    const QByteArray text = sql.toUtf8();
    readSingleRows(
        [&] {
            return PQsendQueryParams(m_conn, text.constData(), params.count(), nullptr,
                                     params.values(), nullptr, nullptr, 0);
        },
        sink);
}

PgResult PgConnection::describe(const QString &sql)
{
    ensureOpen();
    const BusyScope busy(*this);
    const QByteArray text = sql.toUtf8();
    send(PQsendPrepare(m_conn, "", text.constData(), 0, nullptr));
    finishStatement();
    send(PQsendDescribePrepared(m_conn, ""));
    return finishStatement();
}

PgConnection::CopyIn::CopyIn(PgConnection &connection, const QString &sql)
    : m_connection(connection)
{
    m_connection.ensureOpen();
    m_busy = std::make_unique<BusyScope>(m_connection);
    pg_conn *conn = m_connection.m_conn;
    const QByteArray text = sql.toUtf8();
    m_connection.send(PQsendQuery(conn, text.constData()));
    while (PQisBusy(conn) && m_connection.waitForSocket(POLLIN) && PQconsumeInput(conn)) {
    }
    PgResult started(PQgetResult(conn));
    if (started.get() && PQresultStatus(started.get()) == PGRES_COPY_IN) {
        m_block.reserve(copyBlockSize + 4096);
        return;
    }
    // An error, or a statement that is no COPY FROM STDIN: its results tell
    // which.
    if (started.get() && PQresultStatus(started.get()) == PGRES_FATAL_ERROR) {
        const PgError error = m_connection.statementError(started.get());
        while (PGresult *rest = PQgetResult(conn))
            PQclear(rest);
        throw error;
    }
    m_connection.finishStatement();
    throw PgError(PgError::Kind::Statement,
                  QStringLiteral("这条语句不是 COPY FROM STDIN，不能用来发送数据。"));
}

PgConnection::CopyIn::~CopyIn()
{
    pg_conn *conn = m_connection.m_conn;
    if (!m_finished && conn && PQstatus(conn) == CONNECTION_OK) {
        PQputCopyEnd(conn, "the copy was abandoned");
        while (PGresult *rest = PQgetResult(conn))
            PQclear(rest);
    }
}

void PgConnection::CopyIn::add(std::string_view utf8)
{
    refuseNul(utf8);
    if (m_inRow)
        m_block.append('\t');
    m_inRow = true;
    // A backslash before the characters that would end a value or a row.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char escaped;
        switch (utf8[i]) {
        case '\\':
            escaped = '\\';
            break;
        case '\t':
            escaped = 't';
            break;
        case '\n':
            escaped = 'n';
            break;
        case '\r':
            escaped = 'r';
            break;
        default:
            continue;
        }
        m_block.append(utf8.data() + plain, qsizetype(i - plain));
        m_block.append('\\').append(escaped);
        plain = i + 1;
    }
    m_block.append(utf8.data() + plain, qsizetype(utf8.size() - plain));
}

void PgConnection::CopyIn::addNull()
{
    if (m_inRow)
        m_block.append('\t');
    m_inRow = true;
    m_block.append("\\N");
}

void PgConnection::CopyIn::endRow()
{
    m_block.append('\n');
    m_inRow = false;
    if (m_block.size() >= copyBlockSize)
        flush();
}

void PgConnection::CopyIn::flush()
{
    if (m_block.isEmpty())
        return;
    if (PQputCopyData(m_connection.m_conn, m_block.constData(), int(m_block.size())) != 1)
        throw m_connection.lostError();
    m_block.clear();
}

PgResult PgConnection::CopyIn::finish()
{
    flush();
    m_finished = true;
    if (PQputCopyEnd(m_connection.m_conn, nullptr) != 1)
        throw m_connection.lostError();
    PgResult result = m_connection.finishStatement();
    m_busy.reset();
    return result;
}

void PgConnection::readSingleRows(const std::function<int()> &sendQuery, PgRowSink &sink)
{
    send(sendQuery());
    PQsetSingleRowMode(m_conn);
    std::vector<RawValue> values;
    bool described = false;
    PgResult error;
    for (;;) {
        while (PQisBusy(m_conn) && waitForSocket(POLLIN) && PQconsumeInput(m_conn)) {
        }
        PgResult result(PQgetResult(m_conn));
        if (!result.get())
            break;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            if (status == PGRES_COMMAND_OK && !described) {
                sink.columns({});
                described = true;
            } else if (status != PGRES_COMMAND_OK && !error.get()) {
                error = std::move(result);
            }
            continue;
        }
        if (!described) {
            const std::vector<PgColumn> columns = result.columns();
            values.assign(columns.size(), RawValue());
            for (std::size_t c = 0; c < columns.size(); ++c)
                values[c].type = columns[c].storedType;
            sink.columns(columns);
            described = true;
        }
        if (status == PGRES_TUPLES_OK)
            continue;
        // Straight from libpq, a row at a time for a million rows: only an
        // empty value may be NULL.
        const PGresult *row = result.get();
        for (std::size_t c = 0; c < values.size(); ++c) {
            RawValue &value = values[c];
            const int length = PQgetlength(row, 0, int(c));
            value.isNull = length == 0 && PQgetisnull(row, 0, int(c));
            value.text = value.isNull
                             ? std::string_view()
                             : std::string_view(PQgetvalue(row, 0, int(c)), std::size_t(length));
        }
        sink.row(values.data());
    }
    if (error.get())
        throw statementError(error.get());
    if (PQstatus(m_conn) == CONNECTION_BAD)
        throw lostError();
}

// Ends a statement whose rows are no longer wanted: asks the server to stop
// it and reads what it still sends, so that the connection is ready for the
// next statement. A server that has not ended it within cancelGraceMs is
// given up. Never throws: it runs while an exception passes.
void PgConnection::abandonStatement()
{
    {
        const std::lock_guard<std::mutex> lock(m_cancelMutex);
        try {
            sendCancelRequest();
        } catch (const std::system_error &) {
            // No thread for the request: the server is given up below.
        }
    }
    QElapsedTimer since;
    since.start();
    if (!drainBriefly(since))
        abandonConnection();
}

// Reads and drops what the server still sends for the statement under way,
// COPY data included; false when that has not ended within cancelGraceMs of
// since.
bool PgConnection::drainBriefly(const QElapsedTimer &since)
{
    const auto waitForData = [&] {
        const qint64 left = cancelGraceMs - since.elapsed();
        pollfd wanted{PQsocket(m_conn), POLLIN, 0};
        if (left <= 0 || ::poll(&wanted, 1, int(left)) == 0)
            return false;
        PQconsumeInput(m_conn);
        return true;
    };
    while (PQstatus(m_conn) == CONNECTION_OK) {
        if (PQisBusy(m_conn)) {
            if (!waitForData())
                return false;
            continue;
        }
        PGresult *result = PQgetResult(m_conn);
        if (!result)
            return true;
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status == PGRES_COPY_IN)
            PQputCopyEnd(m_conn, "the statement was abandoned");
        if (status != PGRES_COPY_OUT)
            continue;
        for (;;) {
            char *row = nullptr;
            const int read = PQgetCopyData(m_conn, &row, 1);
            if (read > 0)
                PQfreemem(row);
            else if (read < 0)
                break;
            else if (!waitForData())
                return false;
        }
    }
    return true;
}

QString PgConnection::quoteIdentifier(const QString &name)
{
    if (name.contains(QChar(0)))
        throw DataSetError(QStringLiteral("名称中有空字符（NUL），数据库服务器不能接受它。"));
    ensureOpen();
    const QByteArray utf8 = name.toUtf8();
    char *quoted = PQescapeIdentifier(m_conn, utf8.constData(), std::size_t(utf8.size()));
    if (!quoted)
        throw statementError(nullptr);
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

void PgConnection::listen(const QString &channel)
{
    ensureOpen();
    exec(QStringLiteral("LISTEN ") + quoteIdentifier(channel));
    if (!m_channels.contains(channel))
        m_channels.append(channel);
    watchSocket();
}

void PgConnection::unlisten(const QString &channel)
{
    if (!m_channels.contains(channel))
        return;
    exec(QStringLiteral("UNLISTEN ") + quoteIdentifier(channel));
    m_channels.removeAll(channel);
    if (m_channels.isEmpty()) {
        delete m_notifier;
        m_notifier = nullptr;
    }
}

void PgConnection::watchSocket()
{
    if (m_notifier)
        return;
    m_notifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PgConnection::readSocket);
}

void PgConnection::readSocket()
{
    if (m_busy)
        return;
    const bool read = PQconsumeInput(m_conn) != 0;
    collectNotices();
    deliverNotices();
    if (!read || PQstatus(m_conn) == CONNECTION_BAD) {
        // libpq has closed the socket: it is watched again after a
        // reconnect.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
        emit connectionLost();
    }
}

void PgConnection::collectNotices()
{
    while (PGnotify *notice = PQnotifies(m_conn)) {
        m_notices.push_back(
            {QString::fromUtf8(notice->relname), QString::fromUtf8(notice->extra), notice->be_pid});
        PQfreemem(notice);
    }
    if (!m_notices.empty() && !m_deliveryQueued) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(this, &PgConnection::deliverNotices, Qt::QueuedConnection);
    }
}

void PgConnection::deliverNotices()
{
    m_deliveryQueued = false;
    while (!m_notices.empty()) {
        const Notice notice = m_notices.front();
        m_notices.pop_front();
        emit notified(notice.channel, notice.payload, notice.senderPid);
    }
}

// The server's notices and warnings, and errors it sends between statements
// (a shutdown): none is printed; the SQLSTATE of such an error tells why the
// connection is about to break.
void PgConnection::receiveNotice(void *connection, const pg_result *notice)
{
    const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0 ||
                     std::strcmp(severity, "ERROR") == 0))
        static_cast<PgConnection *>(connection)->m_lastNoticeState =
            QByteArray(PQresultErrorField(notice, PG_DIAG_SQLSTATE));
}

PgError PgConnection::connectError(pg_conn *conn)
{
    // The texts name the server and database of this attempt.
    rememberNames(conn);
    const QByteArray sqlState = sqlStateInMessage(PQerrorMessage(conn));
    if (!sqlState.isEmpty())
        return errorFor(sqlState, QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    if (PQconnectionNeedsPassword(conn))
        return PgError(PgError::Kind::Password,
                       QStringLiteral("数据库服务器要求用户 '%1' 提供密码，但没有给出密码。"
                                      "请输入密码后再试。服务器：'%2'，数据库：'%3'")
                           .arg(m_user, m_server, m_database));
    return PgError(PgError::Kind::CannotConnect,
                   QStringLiteral("无法连接到数据库服务器：服务器没有运行，或者地址、端口不对，"
                                  "或者网络不通。请确认服务器已经启动、地址和端口无误后再试。"
                                  "服务器：'%1'，数据库：'%2'")
                       .arg(m_server, m_database));
}

PgError PgConnection::statementError(const pg_result *result) const
{
    const QByteArray sqlState =
        result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    if (sqlState.isEmpty() || sqlState.startsWith(connectionExceptionClass)) {
        if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD)
            return lostError();
        return PgError(
            PgError::Kind::Statement,
            QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn))
                .trimmed());
    }
    return errorFor(sqlState,
                    QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)));
}

PgError PgConnection::lostError() const
{
    if (isShutdown(m_lastNoticeState))
        return errorFor(m_lastNoticeState, QString());
    return PgError(PgError::Kind::ConnectionLost,
                   QStringLiteral("与数据库服务器的连接断开了，这次操作没有完成。"
                                  "请检查网络和服务器后再试。服务器：'%1'，数据库：'%2'")
                       .arg(m_server, m_database),
                   m_lastNoticeState);
}

PgError PgConnection::timedOutError() const
{
    return PgError(PgError::Kind::TimedOut,
                   QStringLiteral("数据库服务器 %1 秒没有回应，程序不再等待，这次操作没有完成。"
                                  "请检查网络和服务器后再试。服务器：'%2'，数据库：'%3'")
                       .arg((WaitLimitMs + 999) / 1000)
                       .arg(m_server, m_database));
}

PgError PgConnection::unconfirmedError() const
{
    return PgError(PgError::Kind::Unconfirmed,
                   QStringLiteral("提交修改时与数据库服务器的连接中断了，无法确认修改是否已经写入。"
                                  "请稍后重新读出这些记录查看。服务器：'%1'，数据库：'%2'")
                       .arg(m_server, m_database));
}

// The text for an error by its SQLSTATE; the server's own text for the errors
// that are about the statement rather than the connection or the rights.
PgError PgConnection::errorFor(const QByteArray &sqlState, const QString &serverText) const
{
    using Kind = PgError::Kind;
    const auto about = [&](Kind kind, const QString &text) {
        return PgError(
            kind, text + QStringLiteral("服务器：'%1'，数据库：'%2'").arg(m_server, m_database),
            sqlState);
    };
    if (sqlState == invalidPassword)
        return about(Kind::Password, QStringLiteral("用户 '%1' 的密码不对，数据库服务器拒绝了连接。"
                                                    "请检查用户名和密码后再试。")
                                         .arg(m_user));
    if (sqlState == invalidAuthorization)
        return about(Kind::NoPermission,
                     QStringLiteral("数据库服务器不接受用户 '%1' 的连接：没有这个用户，"
                                    "或者不允许它从这里连接。请检查用户名，"
                                    "或者请数据库管理员为它开通后再试。")
                         .arg(m_user));
    if (sqlState == invalidCatalogName)
        return about(Kind::NoDatabase,
                     QStringLiteral("数据库服务器上没有这个数据库。请检查数据库名称后再试。"));
    if (sqlState == insufficientPrivilege)
        return about(Kind::NoPermission,
                     QStringLiteral("用户 '%1' 没有权限做这次操作，这次操作没有完成。"
                                    "请数据库管理员授予权限后再试。")
                         .arg(m_user));
    if (sqlState == tooManyConnections)
        return about(Kind::CannotConnect,
                     QStringLiteral("数据库服务器的连接数已满，没有接受这次连接。"
                                    "请稍后再试，或者请数据库管理员调大连接数。"));
    // The server ends its sessions so when it stops or restarts, and when an
    // administrator ends this one (pg_terminate_backend).
    if (sqlState == adminShutdown)
        return about(Kind::ServerShutdown,
                     QStringLiteral("数据库服务器结束了这个连接：服务器正在关闭或者重新启动，"
                                    "或者数据库管理员结束了这个连接。这次操作没有完成，"
                                    "请稍后再试。"));
    if (isShutdown(sqlState))
        return about(Kind::ServerShutdown,
                     QStringLiteral("数据库服务器正在关闭、重新启动或者还没有启动完，"
                                    "这次操作没有完成。请稍后再试。"));
    if (sqlState == queryCanceled)
        return about(Kind::Cancelled, QStringLiteral("操作已取消，没有完成。"));
    return PgError(Kind::Statement, serverText, sqlState);
}

} // namespace dataset
