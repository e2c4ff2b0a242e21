#include "ServerLogin.h"

#include "KeyringPasswords.h"

#include <QSettings>

namespace {

const QString group = QStringLiteral("TeamConnection");

} // namespace

const QStringList &ServerLogin::sslModes()
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

QString conninfoValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ServerLogin::connectionString() const
{
    const std::pair<const char *, QString> pairs[] = {
        {"host", host}, {"port", QString::number(port)}, {"dbname", database},
        {"user", user}, {"password", password},          {"sslmode", sslmode}};
    QStringList parts;
    for (const auto &[key, value] : pairs) {
        if (!value.isEmpty())
            parts.append(QString::fromLatin1(key) + QLatin1Char('=') + conninfoValue(value));
    }
    return parts.join(QLatin1Char(' '));
}

QString ServerLogin::keyringKey() const
{
    return store::keyringKey(user, host, port, database);
}

std::optional<ServerLogin> ServerLogin::remembered(QSettings &settings)
{
    settings.beginGroup(group);
    std::optional<ServerLogin> login;
    if (settings.value(QStringLiteral("remember")).toBool()) {
        login.emplace();
        login->host = settings.value(QStringLiteral("host")).toString();
        login->port = settings.value(QStringLiteral("port"), defaultPort).toInt();
        login->database = settings.value(QStringLiteral("database")).toString();
        login->user = settings.value(QStringLiteral("user")).toString();
        const QString mode = settings.value(QStringLiteral("sslmode")).toString();
        if (sslModes().contains(mode))
            login->sslmode = mode;
    }
    settings.endGroup();
    return login;
}

void ServerLogin::remember(QSettings &settings) const
{
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("remember"), true);
    settings.setValue(QStringLiteral("host"), host);
    settings.setValue(QStringLiteral("port"), port);
    settings.setValue(QStringLiteral("database"), database);
    settings.setValue(QStringLiteral("user"), user);
    settings.setValue(QStringLiteral("sslmode"), sslmode);
    settings.endGroup();
    settings.sync();
}

void ServerLogin::forget(QSettings &settings)
{
    settings.remove(group);
    settings.sync();
}
