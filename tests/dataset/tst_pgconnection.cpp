/*
 * Tests PgConnection against live PostgreSQL servers: a shared server reached through a temporary
 * database and two temporary roles, and a private server that the tests can stop, start, pause and
 * resume. Each slot builds its own PgConnection from a connection string and drives it through
 * exec, readRows, execPrepared, listen, cancel, commit and reconnect. It then checks the results
 * as text rows, or checks the Kind and message of the PgError that was thrown. The OnWaiting hook
 * lets a test act while a statement is in flight: it can cancel, stop the server, start a second
 * statement or throw. Every slot relies on the fixtures made in initTestCase, and on HOME pointing
 * at an empty temporary folder.
 */
#include "PgTestServer.h"

#include "PgConnection.h"
#include "PgError.h"
#include "ServerPasswords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <future>
#include <libpq-fe.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

using dataset::PgConnection;
using dataset::PgError;
using Kind = dataset::PgError::Kind;

namespace {

// Text written for an SQL NULL in the rows that both Rows and textRows build, so that a NULL and
// an empty string stay distinct when rows are compared.
const QString nullText = QStringLiteral("<NULL>");

// Keeps every row a statement hands over, as text; throws from the row
// numbered throwAt, or calls onRow for each row.
class Rows : public dataset::PgRowSink
{
public:
    // Kept so that row() knows how many values each row pointer holds; the columns must be
    // described before the first row arrives.
    void columns(const std::vector<dataset::PgColumn> &columns) override { described = columns; }
    void row(const dataset::RawValue *values) override
    {
        // The check runs before the row is stored: with throwAt 2, rows 0 and 1 are kept and the
        // third call throws, leaving rows.size() at 2. The default of -1 never equals a size, so
        // by default the sink never throws.
        if (rows.size() == throwAt)
            throw std::runtime_error("the sink gives up");
        QStringList row;
        // Reads exactly one value per described column, and decodes each text with its explicit
        // length rather than stopping at a NUL.
        for (std::size_t c = 0; c < described.size(); ++c)
            row.append(values[c].isNull ? nullText
                                        : QString::fromUtf8(values[c].text.data(),
                                                            qsizetype(values[c].text.size())));
        rows.append(row);
        // Runs after the row is appended, so a handler that checks rows.size() sees the current
        // row counted; cancel() uses this to cancel as soon as the first row has arrived.
        if (onRow)
            onRow();
    }

    std::vector<dataset::PgColumn> described;
    QList<QStringList> rows;
    // Index of the row whose arrival throws; -1 keeps the sink from ever throwing.
    qsizetype throwAt = -1;
    std::function<void()> onRow;
};

// Every row of a statement's result, as text.
QList<QStringList> textRows(const dataset::PgResult &result)
{
    // Uses the same text form as Rows, so rows read through readRows can be compared one for one
    // with the rows exec returns.
    QList<QStringList> rows;
    for (int r = 0; r < result.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < result.columnCount(); ++c)
            row.append(result.isNull(r, c) ? nullText : result.text(r, c));
        rows.append(row);
    }
    return rows;
}

// The PgError that action throws; fails the test when it throws none.
PgError errorOf(const std::function<void()> &action)
{
    // Only PgError is caught; any other exception, such as a std::runtime_error from a sink or
    // from OnWaiting, passes straight through to the caller.
    try {
        action();
    } catch (const PgError &error) {
        return error;
    }
    // Thrown after the try block, so this exception is not taken for a PgError and propagates out
    // of the test slot.
    throw std::runtime_error("no PgError was thrown");
}

// Sets an environment variable for the scope, then puts back what was there.
class ScopedEnv
{
public:
    // Records whether the variable existed, and its old value, before changing it. A null value
    // unsets the variable, while an empty but non-null value sets it to empty.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // Puts back the exact earlier state: a variable that was absent is removed again rather
        // than left set to an empty value.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // Copying is disabled so that exactly one object restores a given variable.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // Only the pointer is stored, so the name passed in must outlive the object; the callers pass
    // string literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// QtTest runs each _data function to fill the table of the slot with the same name, then runs that
// slot once for each row of the table.
class TestPgConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void connectionForms_data();
    void connectionForms();
    void connectionErrors_data();
    void connectionErrors();
    void noPermission();
    void networkDrop();
    void serverStopsDuringStatement();
    void serverStopsBetweenStatements();
    void cancel_data();
    void cancel();
    void statementWhileBusy();
    void waitingThrows();
    void keptPassword();
    void commitAfterCancel();
    void unansweredServer_data();
    void unansweredServer();
    void preparedStatement();
    void readRows_data();
    void readRows();
    void readRowsOfShow();
    void sinkThrows_data();
    void sinkThrows();
    void notices();
    void injection_data();
    void injection();
    void nulRefused();

private:
    // Roles first: they are dropped after the database that grants them rights.
    std::unique_ptr<pgtest::TempRole> m_passwordRole;
    // A role with no password and no grants, used to provoke permission errors.
    std::unique_ptr<pgtest::TempRole> m_plainRole;
    std::unique_ptr<pgtest::TempDatabase> m_database;
    // A server of its own, which the stop, pause and restart tests can disturb without affecting
    // the shared server.
    std::unique_ptr<pgtest::PrivateServer> m_private;
    // An empty folder that serves as HOME, so a ~/.pgpass exists only while connectionForms writes
    // one. It is also a folder with no server in it, for connectionErrors.
    QTemporaryDir m_home;
};

void TestPgConnection::initTestCase()
{
    // The password contains a single quote, so each connection form has to quote or encode it
    // correctly to log in.
    m_passwordRole = std::make_unique<pgtest::TempRole>(QStringLiteral("s3cret'pw"));
    m_plainRole = std::make_unique<pgtest::TempRole>();
    m_database = std::make_unique<pgtest::TempDatabase>();
    // Fixtures are created in declaration order, and every slot needs all of them.
    m_private = std::make_unique<pgtest::PrivateServer>();
    // No ~/.pgpass or password of the user running the tests plays a part.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // PGPASSWORD and PGPASSFILE are libpq's sources for a password outside the connection string.
    // With both unset, the only passwords in play are the ones each test supplies.
    qunsetenv("PGPASSWORD");
    qunsetenv("PGPASSFILE");
}

void TestPgConnection::cleanupTestCase()
{
    // Resets in the reverse of declaration order, which is also the order the members' destructors
    // would use.
    m_private.reset();
    m_database.reset();
    m_plainRole.reset();
    m_passwordRole.reset();
}

void TestPgConnection::connectionForms_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QByteArray>("pgpassword");
    QTest::addColumn<QString>("pgpass");
    QTest::addColumn<QString>("user");

    const QString server = pgtest::sharedServer();
    const QString database = m_database->name();
    const QString role = m_passwordRole->name();
    // Percent-encoded so that whatever characters the server name holds, such as the ':' that the
    // .pgpass row escapes, survive in the host part of a URI.
    const QString host = QString::fromUtf8(QUrl::toPercentEncoding(server));
    QTest::newRow("key=value") << m_database->conninfo() << QByteArray() << QString()
                               << QStringLiteral("postgres");
    QTest::newRow("URI") << QStringLiteral("postgresql://postgres@%1:5432/%2").arg(host, database)
                         << QByteArray() << QString() << QStringLiteral("postgres");
    // Here the host is passed as a query parameter instead, and the database path follows an empty
    // authority.
    QTest::newRow("URI with host parameter")
        << QStringLiteral("postgres:///%1?host=%2&user=postgres").arg(database, server)
        << QByteArray() << QString() << QStringLiteral("postgres");
    // Percent-encoding turns the password's single quote into %27 inside the URI userinfo.
    QTest::newRow("URI with password")
        << QStringLiteral("postgresql://%1:%2@%3/%4")
               .arg(role, QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("s3cret'pw"))),
                    host, database)
        << QByteArray() << QString() << role;
    // In key=value form the value is single-quoted and the inner quote is backslash-escaped,
    // giving password='s3cret\'pw'.
    QTest::newRow("key=value with quoted password")
        << m_database->conninfo(role, QStringLiteral("password='s3cret\\'pw'")) << QByteArray()
        << QString() << role;
    QTest::newRow("PGPASSWORD") << m_database->conninfo(role) << QByteArray("s3cret'pw")
                                << QString() << role;
    // A .pgpass line is host:port:database:user:password, and a colon inside a field must be
    // written as \:, which is why the host goes through the replace.
    QTest::newRow("~/.pgpass") << m_database->conninfo(role) << QByteArray()
                               << QStringLiteral("%1:5432:%2:%3:s3cret'pw\n")
                                      .arg(QString(server).replace(QLatin1Char(':'),
                                                                   QStringLiteral("\\:")),
                                           database, role)
                               << role;
    QTest::newRow("sslmode=require, ignored on a Unix socket")
        << m_database->conninfo(QStringLiteral("postgres"), QStringLiteral("sslmode=require"))
        << QByteArray() << QString() << QStringLiteral("postgres");
}

void TestPgConnection::connectionForms()
{
    QFETCH(QString, connection);
    QFETCH(QByteArray, pgpassword);
    QFETCH(QString, pgpass);
    QFETCH(QString, user);

    // A null QByteArray unsets PGPASSWORD for the rows that do not supply one, and the old state
    // returns when the slot ends.
    const ScopedEnv password("PGPASSWORD", pgpassword);
    const QString passFile = QDir(m_home.path()).filePath(QStringLiteral(".pgpass"));
    // The file is removed even when a check below returns early, so one row's ~/.pgpass can never
    // reach the next row.
    const auto removePassFile = qScopeGuard([&] { QFile::remove(passFile); });
    if (!pgpass.isEmpty()) {
        QFile file(passFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pgpass.toUtf8());
        // libpq ignores a password file that group or others can read, so the owner-only
        // permission is needed for this row to log in.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    PgConnection pg;
    pg.ConnectionString = connection;
    // No Open() precedes this call, so the check relies on exec connecting when it has to.
    const dataset::PgResult result =
        pg.exec(QStringLiteral("select current_user, current_database()"));
    // current_user shows which role the credentials actually logged in as, not merely that some
    // connection was made.
    QCOMPARE(textRows(result), (QList<QStringList>{{user, m_database->name()}}));
}

void TestPgConnection::connectionErrors_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");

    const QString server = pgtest::sharedServer();
    const QString database = m_database->name();
    const QString role = m_passwordRole->name();
    // The expected messages name the server with its default port appended, as host:5432.
    const QString serverName = server + QStringLiteral(":5432");
    QTest::newRow("wrong password")
        << m_database->conninfo(role, QStringLiteral("password=wrong")) << Kind::Password
        << QStringLiteral("用户 '%1' 的密码不对").arg(role) << serverName << database;
    QTest::newRow("no password") << m_database->conninfo(role) << Kind::Password
                                 << QStringLiteral("要求用户 '%1' 提供密码").arg(role) << serverName
                                 << database;
    QTest::newRow("no such database")
        << pgtest::conninfo(server, QStringLiteral("no_such_database")) << Kind::NoDatabase
        << QStringLiteral("没有这个数据库") << serverName << QStringLiteral("no_such_database");
    // An unknown role is expected to be reported as NoPermission, not as a password failure.
    QTest::newRow("no such role") << m_database->conninfo(QStringLiteral("no_such_role"))
                                  << Kind::NoPermission
                                  << QStringLiteral("不接受用户 'no_such_role' 的连接")
                                  << serverName << database;
    // A real folder with no server socket in it; the expected address is that folder with :5432
    // appended.
    QTest::newRow("no server in the folder")
        << pgtest::conninfo(m_home.path(), database) << Kind::CannotConnect
        << QStringLiteral("无法连接到数据库服务器") << m_home.path() + QStringLiteral(":5432")
        << database;
    // Port 1 on the loopback address, chosen so that the TCP connection is refused.
    QTest::newRow("no server at the address")
        << QStringLiteral("host=127.0.0.1 port=1 dbname=cards user=postgres") << Kind::CannotConnect
        << QStringLiteral("无法连接到数据库服务器") << QStringLiteral("127.0.0.1:1")
        << QStringLiteral("cards");
    // An unclosed IPv6 bracket. For both malformed strings no server or database is expected in
    // the message, so those columns are empty.
    QTest::newRow("bad URI") << QStringLiteral("postgresql://[no-end/cards")
                             << Kind::BadConnectionString
                             << QStringLiteral("数据库连接字符串写得不对") << QString()
                             << QString();
    // hots is not a key libpq knows, which makes the whole string invalid.
    QTest::newRow("bad key=value")
        << QStringLiteral("host=x hots=y") << Kind::BadConnectionString
        << QStringLiteral("数据库连接字符串写得不对") << QString() << QString();
}

void TestPgConnection::connectionErrors()
{
    QFETCH(QString, connection);
    QFETCH(Kind, kind);
    QFETCH(QString, says);
    QFETCH(QString, server);
    QFETCH(QString, database);

    PgConnection pg;
    pg.ConnectionString = connection;
    const PgError error = errorOf([&] { pg.Open(); });
    // The full message is printed when the check fails, so the actual wording can be read in the
    // log.
    QVERIFY2(error.message().contains(says), qPrintable(error.message()));
    QCOMPARE(error.kind(), kind);
    // Checked only for rows that give a server; malformed strings never get far enough to name
    // one.
    if (!server.isEmpty())
        QVERIFY2(error.message().contains(
                     QStringLiteral("服务器：'%1'，数据库：'%2'").arg(server, database)),
                 qPrintable(error.message()));
    // A failed Open leaves the object without a connection.
    QVERIFY(!pg.Connected());
}

void TestPgConnection::noPermission()
{
    // The plain role holds no rights on this new table, so its select must fail with a permission
    // error.
    m_database->exec(QStringLiteral("create table secret (x int)"));
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo(m_plainRole->name());
    const PgError error = errorOf([&] { pg.exec(QStringLiteral("select * from secret")); });
    QCOMPARE(error.kind(), Kind::NoPermission);
    QCOMPARE(error.message(),
             QStringLiteral("用户 '%1' 没有权限做这次操作，这次操作没有完成。"
                            "请数据库管理员授予权限后再试。"
                            "服务器：'%2:5432'，数据库：'%3'")
                 .arg(m_plainRole->name(), pgtest::sharedServer(), m_database->name()));
    // A permission error ends the statement but not the session.
    QVERIFY(pg.Connected());
}

// The network fails under an idle connection: the next statement reports the
// lost connection, and a reconnect brings it back.
void TestPgConnection::networkDrop()
{
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    pg.Open();
    // The spy is attached before the drop so that the later reconnect's signal is counted.
    QSignalSpy reconnected(&pg, &PgConnection::reconnected);
    ::shutdown(PQsocket(pg.handle()), SHUT_RDWR);

    // Shutting down the socket raises nothing by itself; the next statement is the first to find
    // the connection gone.
    const PgError error = errorOf([&] { pg.exec(QStringLiteral("select 1")); });
    QCOMPARE(error.kind(), Kind::ConnectionLost);
    QVERIFY(error.connectionGone());
    QVERIFY2(error.message().startsWith(QStringLiteral("与数据库服务器的连接断开了")),
             qPrintable(error.message()));
    QVERIFY(!pg.Connected());

    // Reconnects on the same object, and the spy expects exactly one reconnected signal.
    pg.reconnect();
    QCOMPARE(reconnected.count(), 1);
    QCOMPARE(pg.exec(QStringLiteral("select 1")).text(0, 0), QStringLiteral("1"));
}

// The server stops (fast shutdown) while a statement of a transaction runs:
// the statement fails with the shutdown's text, the transaction writes
// nothing, and once the server is back a reconnect works again.
void TestPgConnection::serverStopsDuringStatement()
{
    const QString server = m_private->folder();
    // The table is recreated each run, so rows left by earlier runs cannot change the final count.
    pgtest::superuser(server, QStringLiteral("postgres"),
                      QStringLiteral("drop table if exists saved; create table saved (x int)"));
    PgConnection pg;
    pg.ConnectionString = pgtest::conninfo(server, QStringLiteral("postgres"));
    pg.exec(QStringLiteral("BEGIN"));
    pg.exec(QStringLiteral("insert into saved values (1)"));
    // OnWaiting is called repeatedly while the statement waits; the flag makes only the first call
    // stop the server.
    bool stopped = false;
    pg.OnWaiting = [&](int) {
        if (!stopped) {
            stopped = true;
            m_private->stop();
        }
    };
    const PgError error =
        errorOf([&] { pg.exec(QStringLiteral("insert into saved select 2 from pg_sleep(60)")); });
    QVERIFY(stopped);
    QCOMPARE(error.kind(), Kind::ServerShutdown);
    QVERIFY2(error.message().startsWith(QStringLiteral("数据库服务器结束了这个连接")),
             qPrintable(error.message()));
    pg.OnWaiting = nullptr;

    // The server is still down at this point, so reconnecting must fail with CannotConnect.
    const PgError down = errorOf([&] { pg.reconnect(); });
    QCOMPARE(down.kind(), Kind::CannotConnect);

    m_private->start();
    pg.reconnect();
    // A count of 0 shows that even the insert done earlier in the open transaction was never
    // committed.
    QCOMPARE(textRows(pg.exec(QStringLiteral("select count(*) from saved"))),
             (QList<QStringList>{{QStringLiteral("0")}}));
}

// The server stops while a listening connection is idle inside a
// transaction: the loss is signalled at once, the commit fails, nothing is
// written, and after the restart a reconnect subscribes to the channel again.
void TestPgConnection::serverStopsBetweenStatements()
{
    const QString server = m_private->folder();
    pgtest::superuser(server, QStringLiteral("postgres"),
                      QStringLiteral("drop table if exists saved; create table saved (x int)"));
    PgConnection pg;
    pg.ConnectionString = pgtest::conninfo(server, QStringLiteral("postgres"));
    // Listening makes the connection watch its socket from the event loop, which is how the loss
    // is signalled while no statement runs.
    pg.listen(QStringLiteral("changes"));
    QSignalSpy lost(&pg, &PgConnection::connectionLost);
    QSignalSpy reconnected(&pg, &PgConnection::reconnected);
    QSignalSpy notified(&pg, &PgConnection::notified);
    pg.exec(QStringLiteral("BEGIN"));
    pg.exec(QStringLiteral("insert into saved values (1)"));

    m_private->stop();
    // QTRY_COMPARE spins the event loop until the signal arrives or the default timeout passes.
    QTRY_COMPARE(lost.count(), 1);
    const PgError error = errorOf([&] { pg.exec(QStringLiteral("COMMIT")); });
    QVERIFY(error.connectionGone());
    QCOMPARE(error.kind(), Kind::ServerShutdown);

    m_private->start();
    pg.reconnect();
    QCOMPARE(reconnected.count(), 1);
    QCOMPARE(pg.exec(QStringLiteral("select count(*) from saved")).text(0, 0), QStringLiteral("0"));
    // Sent by another session after the restart; it can only reach pg if reconnect subscribed to
    // the channel again.
    pgtest::superuser(server, QStringLiteral("postgres"),
                      QStringLiteral("notify changes, 'after the restart'"));
    QTRY_COMPARE(notified.count(), 1);
    // Argument 1 of notified is the payload; argument 0 is the channel and argument 2 is the
    // sender's backend pid.
    QCOMPARE(notified.at(0).at(1).toString(), QStringLiteral("after the restart"));
}

void TestPgConnection::cancel_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("while waiting, on the same thread") << QStringLiteral("waiting");
    QTest::newRow("from another thread") << QStringLiteral("thread");
    QTest::newRow("while reading rows") << QStringLiteral("rows");
}

// A statement in flight is cancelled: it fails as cancelled at once, writes
// nothing, and the connection goes on.
void TestPgConnection::cancel()
{
    QFETCH(QString, from);
    m_database->exec(QStringLiteral("drop table if exists written; create table written (x int)"));
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    pg.Open();

    // The 30-second limit is half of the 60-second sleep, so a pass shows that the cancel cut the
    // statement short.
    QElapsedTimer timer;
    timer.start();
    // Initial value only; every branch below overwrites it with the error it catches.
    PgError error(Kind::Statement, QString());
    if (from == QLatin1String("rows")) {
        Rows rows;
        rows.onRow = [&] {
            // onRow runs after the row is appended, so a size of 1 means the first row has just
            // arrived.
            if (rows.rows.size() == 1)
                pg.cancel();
        };
        error = errorOf([&] {
            // In the select list, the series is made as it is read, not all first.
            pg.readRows(QStringLiteral("select generate_series(1, 1000000000)"), dataset::Params(),
                        rows);
        });
    } else {
        // Fulfilled on the first OnWaiting call, so the other thread's cancel can only come once
        // the statement is running.
        std::promise<void> running;
        std::thread canceller;
        if (from == QLatin1String("thread"))
            canceller = std::thread([&pg, waiting = running.get_future()] {
                waiting.wait();
                pg.cancel();
            });
        bool told = false;
        pg.OnWaiting = [&](int waitedMs) {
            // Cancels only after at least 200 ms of waiting, and then on every later call until
            // exec returns.
            if (from == QLatin1String("waiting") && waitedMs >= 200)
                pg.cancel();
            // set_value may be called only once on a promise; a second call would throw, hence the
            // flag.
            if (!told) {
                told = true;
                running.set_value();
            }
        };
        error = errorOf(
            [&] { pg.exec(QStringLiteral("insert into written select 1 from pg_sleep(60)")); });
        // Joined before pg goes out of scope, because the thread holds a reference to it.
        if (canceller.joinable())
            canceller.join();
        pg.OnWaiting = nullptr;
    }
    QCOMPARE(error.kind(), Kind::Cancelled);
    QVERIFY(timer.elapsed() < 30000);
    QVERIFY(error.message().startsWith(QStringLiteral("操作已取消")));
    // The insert with pg_sleep(60) never completed, so the table stays empty.
    QCOMPARE(pg.exec(QStringLiteral("select count(*) from written")).text(0, 0),
             QStringLiteral("0"));
}

// A statement started while another waits (a handler run by OnWaiting) is
// refused; the one under way finishes.
void TestPgConnection::statementWhileBusy()
{
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    pg.Open();
    QString refused;
    pg.OnWaiting = [&](int) {
        // The nested statement is attempted only once; refused stays empty until then, because
        // errorOf always returns an error whose message is checked.
        if (refused.isEmpty())
            refused = errorOf([&] { pg.exec(QStringLiteral("select 2")); }).message();
    };
    // pg_sleep(0.3) keeps the statement waiting long enough for OnWaiting to be called.
    QCOMPARE(pg.exec(QStringLiteral("select 1 from pg_sleep(0.3)")).text(0, 0),
             QStringLiteral("1"));
    QVERIFY2(refused.startsWith(QStringLiteral("上一个数据库操作还没有完成")), qPrintable(refused));
}

// An exception from OnWaiting (a busy dialog's own way of giving up) ends the
// statement at once; the connection takes the next one.
void TestPgConnection::waitingThrows()
{
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    pg.Open();
    pg.OnWaiting = [](int) { throw std::runtime_error("the user gave up"); };
    QElapsedTimer timer;
    timer.start();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, pg.exec(QStringLiteral("select pg_sleep(60)")));
    // Well under the 60-second sleep, so the throw must have ended the wait early.
    QVERIFY(timer.elapsed() < 30000);
    pg.OnWaiting = nullptr;
    QCOMPARE(pg.exec(QStringLiteral("select 42")).text(0, 0), QStringLiteral("42"));
}

// A password kept apart from the connection string (taken out of a program's
// arguments) is given to the server for that string.
void TestPgConnection::keptPassword()
{
    const QString connectionString = m_database->conninfo(m_passwordRole->name());
    PgConnection pg;
    pg.ConnectionString = connectionString;
    // No password is available anywhere yet: PGPASSWORD is unset and HOME holds no .pgpass file.
    QCOMPARE(errorOf([&] { pg.Open(); }).kind(), Kind::Password);
    // The password is kept for this exact connection string, the same one set on pg.
    dataset::keepPassword(connectionString, QStringLiteral("s3cret'pw"));
    pg.Open();
    QCOMPARE(pg.exec(QStringLiteral("select current_user")).text(0, 0), m_passwordRole->name());
}

// A cancel that comes after a statement of a transaction has ended still
// holds for the transaction: commit() rolls it back and says so.
void TestPgConnection::commitAfterCancel()
{
    m_database->exec(QStringLiteral("drop table if exists written; create table written (x int)"));
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    pg.exec(QStringLiteral("BEGIN"));
    pg.exec(QStringLiteral("insert into written values (1)"));
    // No statement is running here, so the cancel can only be recorded as a request.
    pg.cancel();
    QVERIFY(pg.cancelRequested());
    // The recorded request makes commit() roll back and throw Cancelled instead of committing.
    QCOMPARE(errorOf([&] { pg.commit(); }).kind(), Kind::Cancelled);
    QCOMPARE(pg.exec(QStringLiteral("select count(*) from written")).text(0, 0),
             QStringLiteral("0"));
    // The request is cleared once commit() has acted on it.
    QVERIFY(!pg.cancelRequested());
}

void TestPgConnection::unansweredServer_data()
{
    QTest::addColumn<QString>("ending");
    // Kind is stored as an int in this table and compared as an int below.
    QTest::addColumn<int>("kind");
    QTest::newRow("cancelled statement") << QStringLiteral("cancel") << int(Kind::Cancelled);
    QTest::newRow("statement past the limit") << QStringLiteral("limit") << int(Kind::TimedOut);
    QTest::newRow("COMMIT past the limit") << QStringLiteral("commit") << int(Kind::Unconfirmed);
}

// A server that stops answering (SIGSTOP) holds no statement: a cancel gives
// the connection up within a moment, and so does the wait limit. What the
// abandoned session began is rolled back once the server goes on, unless its
// COMMIT had been sent: whether that took effect is unknown. The next Open()
// connects again.
void TestPgConnection::unansweredServer()
{
    QFETCH(QString, ending);
    QFETCH(int, kind);
    const QString server = m_private->folder();
    pgtest::superuser(server, QStringLiteral("postgres"),
                      QStringLiteral("drop table if exists saved; create table saved (x int)"));
    PgConnection pg;
    pg.ConnectionString = pgtest::conninfo(server, QStringLiteral("postgres"));
    pg.exec(QStringLiteral("BEGIN"));
    // The backend pid is kept so the test can later wait until the server has ended this session.
    const int backend = pg.backendPid();
    if (ending == QLatin1String("cancel"))
        pg.OnWaiting = [&](int waitedMs) {
            // Cancels only once, after 200 ms, since cancelRequested() stays true from then on.
            if (waitedMs >= 200 && !pg.cancelRequested())
                pg.cancel();
        };
    else
        pg.WaitLimitMs = 500;
    const bool committing = ending == QLatin1String("commit");
    // For the commit row the insert is made before the pause, so that only COMMIT is sent to the
    // paused server.
    if (committing)
        pg.exec(QStringLiteral("insert into saved values (1)"));
    QElapsedTimer timer;
    // The pause comes before the timer starts, so only the unanswered statement is timed.
    m_private->pause();
    timer.start();
    const PgError error = errorOf([&] {
        if (committing)
            pg.commit();
        else
            pg.exec(QStringLiteral("insert into saved values (1)"));
    });
    const qint64 elapsed = timer.elapsed();
    // Resumed before any check, so the server can end the abandoned session even if a check fails.
    m_private->resume();
    QCOMPARE(int(error.kind()), kind);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QVERIFY(!pg.Connected());
    // Waits up to 10 seconds for the server to drop the backend that the connection gave up on.
    QTRY_COMPARE_WITH_TIMEOUT(
        pgtest::superuser(
            server, QStringLiteral("postgres"),
            QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(backend)),
        (QList<QStringList>{{QStringLiteral("0")}}), 10000);
    // Skipped when committing, since whether the COMMIT took effect cannot be known.
    if (!committing)
        QCOMPARE(pgtest::superuser(server, QStringLiteral("postgres"),
                                   QStringLiteral("select count(*) from saved")),
                 (QList<QStringList>{{QStringLiteral("0")}}));
    pg.OnWaiting = nullptr;
    // Open on the same object makes a new connection to the resumed server.
    pg.Open();
    QCOMPARE(pg.exec(QStringLiteral("select 42")).text(0, 0), QStringLiteral("42"));
}

// A prepared statement runs again with other values, and once more on a new
// connection, where it is prepared again; its errors are the server's.
void TestPgConnection::preparedStatement()
{
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    const QString sql = QStringLiteral("select $1::int + 1");
    QCOMPARE(pg.execPrepared(sql, dataset::Params{QStringLiteral("1")}).text(0, 0),
             QStringLiteral("2"));
    QCOMPARE(pg.execPrepared(sql, dataset::Params{QStringLiteral("41")}).text(0, 0),
             QStringLiteral("42"));
    const int before = pg.backendPid();
    pg.reconnect();
    // A different pid shows a fresh session, in which the statement must be prepared again.
    QVERIFY(pg.backendPid() != before);
    QCOMPARE(pg.execPrepared(sql, dataset::Params{QStringLiteral("9")}).text(0, 0),
             QStringLiteral("10"));
    // 'x' is not an int, so the server rejects the cast and the error is an ordinary Statement
    // error.
    const PgError refused = errorOf([&] { pg.execPrepared(sql, {QStringLiteral("x")}); });
    QCOMPARE(refused.kind(), PgError::Kind::Statement);
    // The failed prepared statement leaves the connection usable.
    QCOMPARE(pg.exec(QStringLiteral("select 42")).text(0, 0), QStringLiteral("42"));
}

void TestPgConnection::readRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("params");
    QTest::newRow("without parameters")
        << QStringLiteral("select * from tricky order by id") << QStringList();
    // A trailing semicolon and newline must not disturb the read.
    QTest::newRow("ending with a semicolon")
        << QStringLiteral("select * from tricky order by id ;\n") << QStringList();
    QTest::newRow("with parameters")
        << QStringLiteral("select * from tricky where id > $1 order by id")
        << QStringList{QStringLiteral("0")};
}

// Control characters, backslashes, NULLs and empty texts come through a read
// exactly as a plain statement gives them, with their columns described.
void TestPgConnection::readRows()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, params);
    // The E'' strings produce real tabs, newlines and control bytes, plus text with literal
    // backslashes, such as a backslash followed by N, and a value ending in a backslash. These are
    // values that a text encoding of rows could mistake for escapes or NULL.
    m_database->exec(QStringLiteral(
        "drop table if exists tricky;"
        "create table tricky (id bigint primary key, name varchar(12), note text, ratio real);"
        "insert into tricky values"
        " (1, 'tab\there', E'new\\nline\\r\\n', 0.5),"
        " (2, E'back\\\\slash', E'\\\\N', null),"
        " (3, '', null, 2),"
        " (4, null, E'\\b\\f\\v\\x01 controls', -1),"
        " (5, '张三', E'ends with \\\\', 1e10),"
        " (6, E'\\\\t not a tab', E'a\\tb\\\\nc', 0)"));
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    dataset::Params parameters;
    for (const QString &param : params)
        parameters.add(param);
    // The expected rows come from plain exec, so readRows is compared against that path rather
    // than against hand-written text.
    const QList<QStringList> expected = textRows(pg.exec(sql, parameters));
    QCOMPARE(expected.size(), 6);

    Rows rows;
    pg.readRows(sql, parameters, rows);
    QCOMPARE(rows.rows, expected);
    QCOMPARE(int(rows.described.size()), 4);
    QCOMPARE(rows.described[0].name, QStringLiteral("id"));
    // bigint is expected as Integer, varchar(12) as Text with size 12, text with size -1, and real
    // as Real.
    QCOMPARE(rows.described[0].storedType, dataset::StoredType::Integer);
    QCOMPARE(rows.described[1].name, QStringLiteral("name"));
    QCOMPARE(rows.described[1].size, 12);
    QCOMPARE(rows.described[1].storedType, dataset::StoredType::Text);
    QCOMPARE(rows.described[2].size, -1);
    QCOMPARE(rows.described[3].storedType, dataset::StoredType::Real);
}

// A statement other than a query gives its rows too.
void TestPgConnection::readRowsOfShow()
{
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    Rows rows;
    // SHOW is not a SELECT, yet it returns one row with one named column.
    pg.readRows(QStringLiteral("show client_encoding"), dataset::Params(), rows);
    QCOMPARE(rows.rows, (QList<QStringList>{{QStringLiteral("UTF8")}}));
    QCOMPARE(rows.described.at(0).name, QStringLiteral("client_encoding"));
}

void TestPgConnection::sinkThrows_data()
{
    QTest::addColumn<bool>("withParameter");
    QTest::newRow("without parameters") << false;
    QTest::newRow("with a parameter") << true;
}

// A sink that gives up stops the read; the connection is ready for the next
// statement at once.
void TestPgConnection::sinkThrows()
{
    QFETCH(bool, withParameter);
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    Rows rows;
    // Throws when the third row arrives, after two rows have been stored.
    rows.throwAt = 2;
    dataset::Params params;
    if (withParameter)
        params.add(1000000LL);
    // A million rows makes sure the sink gives up in the middle of the result, not after its end.
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error,
        pg.readRows(withParameter ? QStringLiteral("select x from generate_series(1, $1) x")
                                  : QStringLiteral("select x from generate_series(1, 1000000) x"),
                    params, rows));
    QCOMPARE(rows.rows.size(), 2);
    // The abandoned result must not block the next statement on the same connection.
    QCOMPARE(pg.exec(QStringLiteral("select 42")).text(0, 0), QStringLiteral("42"));
}

// Notices reach a listening connection from the event loop: from another
// connection, from its own statements (after the statement's result), on a
// channel whose name needs quoting; not after unlisten.
void TestPgConnection::notices()
{
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    // The name holds double quotes, a semicolon and spaces, so listen and unlisten have to quote
    // it as an identifier.
    const QString odd = QStringLiteral("odd \"channel\"; name");
    pg.listen(QStringLiteral("changes"));
    pg.listen(odd);
    QSignalSpy notified(&pg, &PgConnection::notified);

    m_database->exec(QStringLiteral("notify changes, 'from another'"));
    QTRY_COMPARE(notified.count(), 1);
    QCOMPARE(notified.at(0).at(0).toString(), QStringLiteral("changes"));
    QCOMPARE(notified.at(0).at(1).toString(), QStringLiteral("from another"));
    // Argument 2 is the sender's backend pid, which is a different session here.
    QVERIFY(notified.at(0).at(2).toInt() != pg.backendPid());

    pg.exec(QStringLiteral("select pg_notify($1, $2)"), {odd, QStringLiteral("从自己")});
    // Still 1 right after exec returns: a notice raised by the connection's own statement is
    // delivered later from the event loop, not during exec.
    QCOMPARE(notified.count(), 1);
    QTRY_COMPARE(notified.count(), 2);
    QCOMPARE(notified.at(1).at(0).toString(), odd);
    QCOMPARE(notified.at(1).at(1).toString(), QStringLiteral("从自己"));
    QCOMPARE(notified.at(1).at(2).toInt(), pg.backendPid());

    pg.unlisten(odd);
    // Both notices come from one session, the unheard one first. The third signal carrying 'heard'
    // therefore shows that the notice on the unlistened channel was never delivered.
    m_database->exec(QStringLiteral("select pg_notify('odd \"channel\"; name', 'unheard');"
                                    "notify changes, 'heard'"));
    QTRY_COMPARE(notified.count(), 3);
    QCOMPARE(notified.at(2).at(1).toString(), QStringLiteral("heard"));
}

void TestPgConnection::injection_data()
{
    // Each value holds quote, comment, escape or LIKE syntax that would change the statement if it
    // were pasted into the SQL text.
    QTest::addColumn<QString>("value");
    QTest::newRow("quote") << QStringLiteral("O'Brien");
    QTest::newRow("statement after a quote") << QStringLiteral("'; drop table Dept; --");
    QTest::newRow("backslash before a quote") << QStringLiteral("\\'; drop table Dept; --");
    QTest::newRow("double quotes") << QStringLiteral("\"Dept\"; drop table \"Dept\"");
    QTest::newRow("backslashes") << QStringLiteral("C:\\temp\\new\\\\");
    QTest::newRow("percent") << QStringLiteral("50%");
    QTest::newRow("underscore") << QStringLiteral("a_b");
    QTest::newRow("escaped NUL text") << QStringLiteral("before\\0after\\x00");
    QTest::newRow("control characters") << QStringLiteral("\x01\x02\t\n\r");
    QTest::newRow("dollar quoting") << QStringLiteral("$$; drop table Dept; $$");
    QTest::newRow("parameter marker") << QStringLiteral("$1 or 1=1");
    QTest::newRow("comment") << QStringLiteral("/* x */ -- y");
    QTest::newRow("always true") << QStringLiteral("%' or '1'='1");
    QTest::newRow("Chinese with quote") << QStringLiteral("张'三\u3000；");
    QTest::newRow("escape string") << QStringLiteral("E'\\x27'");
}

// A value reaches the server only as a parameter: it is stored and found
// exactly as given, the statement text the server ran is the one sent, and
// table Dept is still there.
void TestPgConnection::injection()
{
    QFETCH(QString, value);
    m_database->exec(QStringLiteral("drop table if exists Dept; create table Dept (Name text)"));
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();

    // The value travels only in Params; the statement text holds just the $1 marker.
    pg.exec(QStringLiteral("insert into Dept (Name) values ($1)"), {value});
    // ESCAPE '' turns off backslash as the LIKE escape, so backslashes in the value match
    // literally. Inside %value%, the value's own % and _ wildcards also match themselves.
    const QString search = QStringLiteral("select Name from Dept where Name ILIKE $1 ESCAPE ''");
    Rows found;
    pg.readRows(search, dataset::Params{QLatin1Char('%') + value + QLatin1Char('%')}, found);
    QCOMPARE(found.rows, (QList<QStringList>{{value}}));
    QCOMPARE(
        pg.exec(QStringLiteral("select count(*) from Dept where Name = $1"), {value}).text(0, 0),
        QStringLiteral("1"));

    // pg_stat_activity shows the last statement text this backend ran; it must be the text with
    // $1, never text with the value spliced in.
    const QList<QStringList> ran = m_database->exec(
        QStringLiteral("select query from pg_stat_activity where pid = %1").arg(pg.backendPid()));
    QCOMPARE(ran,
             (QList<QStringList>{{QStringLiteral("select count(*) from Dept where Name = $1")}}));
    // Exactly one row with the value unchanged, which also shows that table Dept still exists.
    QCOMPARE(m_database->exec(QStringLiteral("select Name from Dept")),
             (QList<QStringList>{{value}}));
}

// Text holding a NUL cannot be stored: it is refused whole, before anything
// reaches the server, instead of being cut at the NUL.
void TestPgConnection::nulRefused()
{
    m_database->exec(QStringLiteral("drop table if exists Dept; create table Dept (Name text)"));
    PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    try {
        // The QChar(0) sits in the middle, so cutting the text at the NUL would silently store
        // just "before".
        pg.exec(QStringLiteral("insert into Dept (Name) values ($1)"),
                {QStringLiteral("before") + QChar(0) + QStringLiteral("after")});
        QFAIL("a NUL was accepted");
    } catch (const dataset::DataSetError &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("文本中有空字符（NUL）")),
                 qPrintable(error.message()));
    }
    // A count of 0 confirms that nothing reached the table.
    QCOMPARE(m_database->exec(QStringLiteral("select count(*) from Dept")),
             (QList<QStringList>{{QStringLiteral("0")}}));
}

// A QCoreApplication without a GUI is enough, because QTRY_COMPARE and the signals only need an
// event loop.
QTEST_GUILESS_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
