/*
 * Registers a password lookup for every server connection. It reads the keyring under
 * "user@host:port/database", first as the connection string wrote it and then as libpq resolved
 * it.
 */
#include "KeyringPasswords.h"

#include "PasswordKeyring.h"
#include "ServerPasswords.h"

namespace store {

namespace {

// libpq's port when a connection string names none.
const QString defaultPort = QStringLiteral("5432");

} // namespace

QString keyringKey(const QString &user, const QString &host, int port, const QString &database)
{
    // For example, user reader, host localhost, port 5432 and database cards give
    // "reader@localhost:5432/cards".
    return QStringLiteral("%1@%2:%3/%4").arg(user, host, QString::number(port), database);
}

void lookUpPasswordsIn(PasswordKeyring &keyring)
{
    dataset::setPasswordLookup(
        [&keyring](const dataset::ServerAddress &written, const dataset::ServerAddress &resolved) {
            const auto key = [](const dataset::ServerAddress &address) {
                // An address that names no port uses 5432, so a string without a port and one that
                // writes 5432 find the same password.
                return keyringKey(address.user, address.host,
                                  (address.port.isEmpty() ? defaultPort : address.port).toInt(),
                                  address.database);
            };
            try {
                const QString password = keyring.read(key(written));
                // The resolved address is only tried when the written one gave nothing and its key
                // differs, so the same key is never read twice.
                if (!password.isEmpty() || key(resolved) == key(written))
                    return password;
                return keyring.read(key(resolved));
            } catch (const KeyringError &) {
                return QString();
            }
        });
}

} // namespace store
