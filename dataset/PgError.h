#pragma once

#include "DataSetError.h"

#include <QByteArray>

namespace dataset {

// An error of a PostgreSQL server or of the way to it. message() is the text
// the user sees; kind() tells a caller what happened, so that it can reconnect
// after a lost connection or leave a cancelled operation quietly.
class PgError : public DataSetError
{
public:
    enum class Kind
    {
        CannotConnect, // no server at the address, or the network is down
        BadConnectionString,
        Password,       // wrong or missing password
        NoDatabase,     // no database of that name on the server
        NoPermission,   // the role may not connect, or may not do this
        ConnectionLost, // the connection broke during or between statements
        ServerShutdown, // the server is stopping, restarting or starting up
        Cancelled,      // the statement was cancelled on request
        TimedOut,       // the server did not answer in time: the connection was given up
        Unconfirmed,    // the connection ended during a COMMIT: whether it took effect is unknown
        Busy,           // a statement is already under way on the connection
        Statement       // the server refused the statement: its own text
    };

    PgError(Kind kind, const QString &message, const QByteArray &sqlState = QByteArray())
        : DataSetError(message), m_kind(kind), m_sqlState(sqlState)
    {
    }

    Kind kind() const { return m_kind; }
    // The server's five-character SQLSTATE, when the server sent one.
    QByteArray sqlState() const { return m_sqlState; }
    // True for the errors after which the connection is gone and a reconnect
    // may help.
    bool connectionGone() const
    {
        return m_kind == Kind::ConnectionLost || m_kind == Kind::ServerShutdown;
    }

private:
    Kind m_kind;
    QByteArray m_sqlState;
};

} // namespace dataset
