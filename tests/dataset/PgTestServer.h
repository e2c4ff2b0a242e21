#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// PostgreSQL servers for the tests, started by scripts/pg-server.sh, and the
// databases and roles the tests make on them. The helpers work through libpq
// alone, never through the code under test. A helper that fails prints its
// reason as a warning and throws std::runtime_error: Qt Test reports the
// running test as failed and ends the program, since a broken fixture leaves
// nothing worth running.
namespace pgtest {

// The folder of the server that the test fixture pg_server_start started for
// this ctest run, named by NAMECARDS_PG_SERVER. To run a test by hand:
//   scripts/pg-server.sh start /tmp/pg && NAMECARDS_PG_SERVER=/tmp/pg tests/NAME
QString sharedServer();

// libpq's key=value form for a database of the server in folder; extra is
// appended ("password=x connect_timeout=5").
QString conninfo(const QString &server, const QString &database,
                 const QString &user = QStringLiteral("postgres"),
                 const QString &extra = QString());

// Runs statements as the server's superuser; returns every row of the last
// statement, each value as text, NULL as "<NULL>".
QList<QStringList> superuser(const QString &server, const QString &database, const QString &sql);

// A name no other test uses at the same time: prefix and random letters.
QString uniqueName(const QString &prefix);

// A database of its own on a server, for one test; dropped with the object,
// together with the connections still open to it. Declare the roles that get
// rights on it before it, so that it is dropped first.
class TempDatabase
{
public:
    // options follow CREATE DATABASE name, e.g. a locale.
    explicit TempDatabase(const QString &server = sharedServer(),
                          const QString &options = QString());
    ~TempDatabase();
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    QString server() const { return m_server; }
    QString name() const { return m_name; }
    QString conninfo(const QString &user = QStringLiteral("postgres"),
                     const QString &extra = QString()) const;
    QList<QStringList> exec(const QString &sql) const;

private:
    QString m_server;
    QString m_name;
};

// A role that may log in, dropped with the object. A role with a password
// must give it: it is a member of password_login, which the server's pg_hba
// checks by SCRAM-SHA-256. Its name is prefix and random letters.
class TempRole
{
public:
    explicit TempRole(const QString &password = QString(), const QString &server = sharedServer(),
                      const QString &prefix = QStringLiteral("role_"));
    ~TempRole();
    TempRole(const TempRole &) = delete;
    TempRole &operator=(const TempRole &) = delete;

    QString name() const { return m_name; }

private:
    QString m_server;
    QString m_name;
};

// A server of its own, for a test that stops and starts it; removed with the
// object. It lives in the shared server's folder, so that the end of the test
// run removes it even when the test crashed.
class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    QString folder() const { return m_folder; }
    // Stops the server: "fast" ends every connection first, "immediate" ends
    // the server at once as a crash would.
    void stop(const QString &mode = QStringLiteral("fast"));
    void start();
    // Stops every process of the server with SIGSTOP, as a machine that no
    // longer answers: its sockets take connections and data, and nothing
    // comes back. resume() lets them go on (SIGCONT).
    void pause();
    void resume();

private:
    QString m_folder;
};

} // namespace pgtest
