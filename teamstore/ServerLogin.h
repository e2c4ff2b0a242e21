#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

// Where a team's card database is and who connects to it: what the window
// "连接团队名片库" asks for.
struct ServerLogin
{
    static constexpr int defaultPort = 5432;

    QString host;
    int port = defaultPort;
    QString database;
    QString user;
    QString password;
    // libpq's own default.
    QString sslmode = QStringLiteral("prefer");

    // The values of libpq's sslmode, from no TLS at all to TLS with the
    // server's certificate and name checked.
    static const QStringList &sslModes();

    // libpq's key=value form: every value in single quotes, its backslashes
    // and quotes escaped with a backslash, as libpq reads them. An empty field
    // is left out, so that libpq's defaults apply: no password means
    // ~/.pgpass or PGPASSWORD.
    QString connectionString() const;

    // The name of the password in the keyring: user, server, port and
    // database, never the password.
    QString keyringKey() const;

    // The connection last remembered, without its password; none when the
    // user chose not to remember one.
    static std::optional<ServerLogin> remembered(QSettings &settings);
    // Keeps everything but the password in the settings.
    void remember(QSettings &settings) const;
    static void forget(QSettings &settings);
};

// A value of libpq's key=value form: in single quotes, \ and ' escaped.
QString conninfoValue(const QString &value);
