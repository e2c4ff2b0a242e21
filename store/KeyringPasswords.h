#pragma once

#include <QString>

class PasswordKeyring;

namespace store {

// The name under which the keyring keeps the password of a connection to a
// team store: the user, the server, the port and the database, never the
// password.
QString keyringKey(const QString &user, const QString &host, int port, const QString &database);

// Lets every server connection of this process whose server asks for a
// password that nothing else gave (see dataset::setPasswordLookup) take the
// one that keyring keeps for it: under the key of the user, server, port and
// database as the connection string writes them (port 5432 where it writes
// none), else as libpq resolved them. A keyring that cannot be used gives
// none. The keyring must outlive the connections.
void lookUpPasswordsIn(PasswordKeyring &keyring);

} // namespace store
