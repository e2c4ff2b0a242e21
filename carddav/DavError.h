#pragma once

#include <QString>
#include <exception>

namespace carddav {

// A sync or a discovery that could not go on: the server could not be
// reached, refused the login, answered what the program cannot read, or has
// no address book there. text is what the user reads, in Chinese.
struct DavError : std::exception
{
    enum class Kind
    {
        // Not an address to sync with: plain HTTP to another machine, no host.
        Address,
        Unreachable,
        Timeout,
        Login,
        // The server answered with an HTTP status the step cannot go on after.
        Refused,
        // The server's answer is not the XML or vCard it should be.
        BadAnswer,
        NoAddressBook,
        // A first sync needs to know which way the cards go.
        FirstSyncUnchosen,
        // The card file or team store failed.
        Store
    };

    DavError(Kind kind, const QString &text) : kind(kind), text(text) {}
    const char *what() const noexcept override { return "CardDAV sync failed"; }

    Kind kind;
    QString text;
};

} // namespace carddav
