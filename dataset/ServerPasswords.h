#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace dataset {

// Passwords of server connection strings kept in this process's memory
// instead of in the strings. A program's arguments show in /proc/PID/cmdline
// and in ps to every user of the machine: a connection string given there
// with a password loses it at start-up, and a connection made with the string
// without it gets the password as libpq's own parameter.

// A connection string and its password apart.
struct PasswordApart
{
    QByteArray connectionString; // as given, without the password
    QString password;
};

// Takes the password out of a postgresql:// or postgres:// URI (user:password@
// or ?password=) or libpq's key=value pairs (password=...), leaving the rest
// as it was written; nothing when the string names no password or libpq cannot
// read it. The result reads, for libpq, as the string did without its
// password; it is never longer.
std::optional<PasswordApart> takePassword(const QByteArray &connectionString);

// Keeps the password for connections made with connectionString.
void keepPassword(const QString &connectionString, const QString &password);
// The password kept for connectionString; empty when there is none.
QString keptPassword(const QString &connectionString);

// Where a connection string connects, each as written or resolved: the
// server (a host name, an address or a socket's folder), the port, the
// database and the user.
struct ServerAddress
{
    QString host;
    QString port;
    QString database;
    QString user;
};

// Where a connection looks for a password when its server asks for one that
// neither its string, keepPassword, PGPASSWORD nor ~/.pgpass gave: given
// where the connection string connects as it writes it (an empty text for
// what it leaves out) and as libpq resolved it, it returns a password, or an
// empty text for none. Called on the connecting thread. One for the process;
// nullptr for none.
using PasswordLookup =
    std::function<QString(const ServerAddress &written, const ServerAddress &resolved)>;
void setPasswordLookup(PasswordLookup lookup);
// The password the lookup gives for a connection string; empty when there is
// no lookup or it gives none.
QString lookUpPassword(const QString &connectionString, const ServerAddress &resolved);

// Takes the password out of every argument that is a server connection string
// with one, before anything reads the arguments: the argument's bytes in argv
// are overwritten with the string without its password (the bytes left over
// with NULs), and the password is kept for it. A string whose password cannot
// be cut out cleanly is blanked in argv.
void hideServerPasswords(int argc, char **argv);
// An argument as the program is to take it: its text in argv, or the whole
// string as given for one that hideServerPasswords blanked.
QByteArray argumentText(const char *argument);

} // namespace dataset
