#include "PgTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtDebug>
#include <cerrno>
#include <csignal>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <sys/types.h>

namespace pgtest {

namespace {

[[noreturn]] void fail(const QString &message)
{
    qWarning().noquote() << "pgtest:" << message;
    throw std::runtime_error(message.toStdString());
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString runScript(const QStringList &arguments)
{
    QProcess script;
    // A server of a test's own lives inside the shared one's folder, whose
    // removal at the end of the run stops it even when the test crashed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), sharedServer());
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(PG_SERVER_SCRIPT), arguments);
    if (!script.waitForFinished(180000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        fail(QStringLiteral("pg-server.sh %1 failed: %2")
                 .arg(arguments.join(QLatin1Char(' ')),
                      QString::fromUtf8(script.readAllStandardError())));
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

} // namespace

QString sharedServer()
{
    const QString link = qEnvironmentVariable("NAMECARDS_PG_SERVER");
    if (link.isEmpty())
        fail(QStringLiteral("NAMECARDS_PG_SERVER names no server: run the test through ctest, "
                            "or start one with scripts/pg-server.sh start FOLDER and set it"));
    // The variable may name the link in the build folder; the socket's path
    // must be the short one it points to.
    const QString folder = QFileInfo(link).canonicalFilePath();
    if (folder.isEmpty())
        fail(QStringLiteral("no server folder at %1").arg(link));
    return folder;
}

QString conninfo(const QString &server, const QString &database, const QString &user,
                 const QString &extra)
{
    QString text =
        QStringLiteral("host=%1 port=5432 dbname=%2 user=%3").arg(server, database, user);
    if (!extra.isEmpty())
        text += QLatin1Char(' ') + extra;
    return text;
}

QList<QStringList> superuser(const QString &server, const QString &database, const QString &sql)
{
    const std::unique_ptr<PGconn, void (*)(PGconn *)> conn(
        PQconnectdb(conninfo(server, database, QStringLiteral("postgres"),
                             QStringLiteral("options='-c client_min_messages=warning'"))
                        .toUtf8()
                        .constData()),
        PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        fail(QStringLiteral("cannot connect to %1: %2")
                 .arg(server, QString::fromUtf8(PQerrorMessage(conn.get()))));
    const std::unique_ptr<PGresult, void (*)(PGresult *)> result(
        PQexec(conn.get(), sql.toUtf8().constData()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(PQerrorMessage(conn.get()))));
    QList<QStringList> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row.append(PQgetisnull(result.get(), r, c)
                           ? QStringLiteral("<NULL>")
                           : QString::fromUtf8(PQgetvalue(result.get(), r, c)));
        rows.append(row);
    }
    return rows;
}

QString uniqueName(const QString &prefix)
{
    QString name = prefix;
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(char('a' + QRandomGenerator::global()->bounded(26)));
    return name;
}

TempDatabase::TempDatabase(const QString &server, const QString &options)
    : m_server(server), m_name(uniqueName(QStringLiteral("test_")))
{
    superuser(m_server, QStringLiteral("postgres"),
              QStringLiteral("CREATE DATABASE %1 %2").arg(quoted(m_name), options));
}

TempDatabase::~TempDatabase()
{
    try {
        superuser(m_server, QStringLiteral("postgres"),
                  QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(quoted(m_name)));
    } catch (const std::runtime_error &) {
        // Reported as a warning; a destructor must not throw.
    }
}

QString TempDatabase::conninfo(const QString &user, const QString &extra) const
{
    return pgtest::conninfo(m_server, m_name, user, extra);
}

QList<QStringList> TempDatabase::exec(const QString &sql) const
{
    return superuser(m_server, m_name, sql);
}

TempRole::TempRole(const QString &password, const QString &server, const QString &prefix)
    : m_server(server), m_name(uniqueName(prefix))
{
    QString sql = QStringLiteral("CREATE ROLE %1 LOGIN").arg(quoted(m_name));
    if (!password.isEmpty())
        sql += QStringLiteral(" PASSWORD '%1' IN ROLE password_login")
                   .arg(QString(password).replace(QLatin1Char('\''), QStringLiteral("''")));
    superuser(m_server, QStringLiteral("postgres"), sql);
}

TempRole::~TempRole()
{
    try {
        superuser(m_server, QStringLiteral("postgres"),
                  QStringLiteral("DROP ROLE %1").arg(quoted(m_name)));
    } catch (const std::runtime_error &) {
        // Reported as a warning; a destructor must not throw.
    }
}

PrivateServer::PrivateServer() : m_folder(runScript({QStringLiteral("start")})) {}

PrivateServer::~PrivateServer()
{
    try {
        runScript({QStringLiteral("remove"), m_folder});
    } catch (const std::runtime_error &) {
        // Reported as a warning; a destructor must not throw.
    }
}

void PrivateServer::stop(const QString &mode)
{
    runScript({QStringLiteral("stop"), m_folder, mode});
}

void PrivateServer::start()
{
    runScript({QStringLiteral("start"), m_folder});
}

namespace {

// The server's postmaster (the first line of postmaster.pid) and the
// processes it started.
QList<pid_t> serverProcesses(const QString &folder)
{
    QFile pidFile(folder + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no postmaster.pid in %1").arg(folder));
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
    QList<pid_t> processes{postmaster};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after.at(1).toInt() == postmaster)
            processes.append(pid_t(entry.toInt()));
    }
    return processes;
}

void signalAll(const QString &folder, int signal)
{
    for (const pid_t process : serverProcesses(folder))
        // A process that has just ended needs no signal.
        if (::kill(process, signal) != 0 && errno != ESRCH)
            fail(QStringLiteral("cannot signal process %1 of the server in %2")
                     .arg(process)
                     .arg(folder));
}

} // namespace

void PrivateServer::pause()
{
    signalAll(m_folder, SIGSTOP);
}

void PrivateServer::resume()
{
    signalAll(m_folder, SIGCONT);
}

} // namespace pgtest
