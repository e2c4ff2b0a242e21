/*
 * Gives queries one connection object over either an SQLite file or a PostgreSQL server, chosen by
 * whether the connection string reads as a server string. ensureProvider, run by Open, creates or
 * reconfigures the matching provider, closes the other and copies the public settings into it.
 * Most other calls forward to the provider isServer() picks, and answer false, empty or 0 when
 * that provider does not exist yet or when the call applies only to the other kind of store.
 * Server notices and reconnects are passed on as this object's own signals.
 */
#include "Connection.h"

#include "DataSetError.h"
#include "PgConnection.h"
#include "PgError.h"
#include "SqliteConnection.h"

#include <QRegularExpression>

namespace dataset {

Connection::Connection(QObject *parent) : QObject(parent) {}

Connection::~Connection() = default;

bool Connection::isServerString(const QString &connectionString)
{
    // Trimmed first, so leading blanks cannot hide the prefix.
    const QString text = connectionString.trimmed();
    if (text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    // libpq's key=value form, starting with one of the keys that say where
    // to connect; a file name such as "a=b.mdb" does not.
    static const QRegularExpression keyValue(
        QStringLiteral("^(host|hostaddr|port|dbname|user|service|passfile|sslmode)\\s*=\\s*\\S"));
    // Example: "host=db1 dbname=cards" matches; "host= " does not, because a non-blank must follow
    // the equals sign.
    return keyValue.match(text).hasMatch();
}

bool Connection::isServer() const
{
    // A null m_checkedString means nothing is cached yet, so a null ConnectionString is checked
    // again on every call.
    if (m_checkedString.isNull() || m_checkedString != ConnectionString) {
        m_checkedIsServer = isServerString(ConnectionString);
        m_checkedString = ConnectionString;
    }
    return m_checkedIsServer;
}

// The provider that the connection string asks for; the other one is closed,
// so that a connection moved from a file to a server (or back) holds no
// stale handle.
void Connection::ensureProvider()
{
    if (isServer()) {
        if (m_sqlite)
            m_sqlite->Close();
        if (!m_pg) {
            m_pg = std::make_unique<PgConnection>();
            connect(m_pg.get(), &PgConnection::notified, this, &Connection::notified);
            connect(m_pg.get(), &PgConnection::reconnected, this, &Connection::reconnected);
        }
        // One PgConnection serves every server string; a new string closes the old session.
        // Writability is reset until the next noteWritable, because it belonged to the old store.
        if (m_pg->ConnectionString != ConnectionString) {
            m_pg->Close();
            m_pg->ConnectionString = ConnectionString;
            m_serverWritable = true;
        }
        // Copied at every Open, so a change to OnServerWait takes effect on the next Open.
        m_pg->OnWaiting = OnServerWait;
        return;
    }
    if (m_pg)
        m_pg->Close();
    if (!m_sqlite)
        m_sqlite = std::make_unique<SqliteConnection>();
    // The file settings are copied on every Open, so changes made between Opens reach the file
    // provider.
    m_sqlite->ConnectionString = ConnectionString;
    m_sqlite->ReadOnly = ReadOnly;
    m_sqlite->CheckedElsewhere = CheckedElsewhere;
    m_sqlite->RepairAdvice = RepairAdvice;
    m_sqlite->OnBusyWait = OnBusyWait;
}

void Connection::Open()
{
    ensureProvider();
    if (isServer())
        m_pg->Open();
    else
        m_sqlite->Open();
}

void Connection::Close()
{
    if (m_sqlite)
        m_sqlite->Close();
    if (m_pg)
        m_pg->Close();
}

bool Connection::Connected() const
{
    // False before the first Open, when the provider for this string does not exist yet.
    return isServer() ? m_pg && m_pg->Connected() : m_sqlite && m_sqlite->Connected();
}

sqlite3 *Connection::handle() const
{
    // Whatever runs SQLite statements of its own works on a file only.
    if (isServer())
        throw DataSetError(QStringLiteral("这个操作只能用于名片文件，"
                                          "还不能用于数据库服务器上的团队名片库。"));
    return m_sqlite ? m_sqlite->handle() : nullptr;
}

QString Connection::databasePath() const
{
    if (isServer()) {
        if (m_pg && !m_pg->serverName().isEmpty())
            return QStringLiteral("%1/%2").arg(m_pg->serverName(), m_pg->databaseName());
        // The connection string may hold a password: it is never shown.
        return QStringLiteral("数据库服务器");
    }
    // The open file's provider answers only if it still holds the same string. Otherwise a
    // temporary SqliteConnection given the current string reports the path.
    if (m_sqlite && m_sqlite->ConnectionString == ConnectionString)
        return m_sqlite->databasePath();
    SqliteConnection named;
    named.ConnectionString = ConnectionString;
    return named.databasePath();
}

bool Connection::Damaged() const
{
    return !isServer() && m_sqlite && m_sqlite->Damaged();
}

bool Connection::FileReadOnly() const
{
    // On a server, this is the answer from the last noteWritable, and true right after the string
    // changed.
    if (isServer())
        return !m_serverWritable;
    return m_sqlite && m_sqlite->FileReadOnly();
}

bool Connection::fileHasMoved() const
{
    return !isServer() && m_sqlite && m_sqlite->fileHasMoved();
}

DataSetError Connection::lastError() const
{
    if (!m_sqlite)
        return DataSetError(QStringLiteral("数据库文件没有打开"));
    return m_sqlite->lastError();
}

DataSetError Connection::damagedError() const
{
    // With no file provider, the error carries an empty text.
    return m_sqlite ? m_sqlite->damagedError() : DataSetError(QString());
}

DataSetError Connection::readOnlyError() const
{
    if (isServer())
        return DataSetError(
            QStringLiteral("您在数据库服务器上只有读取名片的权限，不能保存或删除名片。"
                           "请数据库管理员授予您写入权限后再试。服务器：'%1'，数据库：'%2'")
                .arg(m_pg ? m_pg->serverName() : QString(),
                     m_pg ? m_pg->databaseName() : QString()));
    return m_sqlite ? m_sqlite->readOnlyError() : DataSetError(QString());
}

void Connection::cancel()
{
    if (isServer() && m_pg)
        m_pg->cancel();
}

void Connection::listen(const QString &channel)
{
    if (!isServer())
        return;
    // Open runs inside the step, so the retry after reconnect also finds the connection open.
    readWithReconnect([&] {
        Open();
        m_pg->listen(channel);
    });
}

void Connection::readWithReconnect(const std::function<void()> &step)
{
    try {
        step();
    } catch (const PgError &error) {
        // Only a lost server connection earns a retry; statement errors and every error on a file
        // pass on unchanged.
        if (!isServer() || !m_pg || !error.connectionGone())
            throw;
        // PgConnection::reconnect subscribes again to its channels and emits reconnected, which
        // this object relays. A failure of the second run passes on.
        m_pg->reconnect();
        step();
    }
}

int Connection::backendPid() const
{
    return isServer() && m_pg ? m_pg->backendPid() : 0;
}

} // namespace dataset
