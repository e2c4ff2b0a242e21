#pragma once

#include <QString>
#include <QUrl>
#include <vector>

namespace carddav {

class DavClient;

// An address book on a server: where it is and the name the server gives it.
struct AddressBook
{
    QUrl url;
    QString name;
};

// Whether a host is this machine: localhost or a loopback address.
bool isThisMachine(const QString &host);

// The address a user typed, as the sync uses it: https:// when it names no
// scheme. Throws DavError Address for an address that is not https:// or
// http://, names no host, or is plain http:// to another machine (names,
// passwords and cards would cross the network unencrypted).
QUrl checkedAddress(const QString &typed);

// The address books at an address: the address book itself when the
// address is one; else those of the user, found from the server's address
// through /.well-known/carddav (RFC 6764), the current-user-principal and
// its addressbook-home-set (RFC 6352). Redirections are followed, but never
// to a plain http:// address on another machine. Throws DavError
// (NoAddressBook when there is none) as the client does.
std::vector<AddressBook> findAddressBooks(DavClient &client, const QUrl &address);

} // namespace carddav
