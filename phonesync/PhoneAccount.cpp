#include "PhoneAccount.h"

#include <QSettings>

namespace {

const QString group = QStringLiteral("PhoneSync");

} // namespace

QString PhoneAccount::keyringKey() const
{
    return QStringLiteral("carddav %1@%2").arg(user, server);
}

PhoneAccount PhoneAccount::load(QSettings &settings)
{
    settings.beginGroup(group);
    PhoneAccount account;
    account.server = settings.value(QStringLiteral("Server")).toString();
    account.user = settings.value(QStringLiteral("User")).toString();
    account.book = settings.value(QStringLiteral("Book")).toString();
    account.rememberPassword = settings.value(QStringLiteral("RememberPassword")).toBool();
    account.autoSync = settings.value(QStringLiteral("AutoSync")).toBool();
    settings.endGroup();
    return account;
}

void PhoneAccount::save(QSettings &settings) const
{
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("Server"), server);
    settings.setValue(QStringLiteral("User"), user);
    settings.setValue(QStringLiteral("Book"), book);
    settings.setValue(QStringLiteral("RememberPassword"), rememberPassword);
    settings.setValue(QStringLiteral("AutoSync"), autoSync);
    settings.endGroup();
    settings.sync();
}
