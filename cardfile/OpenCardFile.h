#pragma once

#include "Connection.h"
#include "DataSetError.h"
#include "Error.h"
#include "PgError.h"
#include "Progress.h"

#include <QString>

namespace cardfile {

enum class Access
{
    ReadOnly,
    ReadWrite,
    // As ReadWrite, for a file that a window of this program has open and
    // that passed the quick check when the window opened it: a worker's
    // connection beside the window's does not check it again.
    ReadWriteChecked
};

// True when path is a connection to a PostgreSQL server rather than a file.
bool isServerPath(const QString &path);

// Opens the card file at path through the program's connection, with its
// checks: a missing, odd or damaged file raises dataset::DataSetError with
// the connection's own text, which names the file. The connection never
// creates a file.
void openCardFile(dataset::Connection &connection, const QString &path, Access access);

// As openCardFile, and then requires table Dept with the fifteen card
// columns: throws cardfile::Error NotACardFile, with the store's reason, when
// it lacks one (on a server, the error's path names the server and the
// database).
void openCardTable(dataset::Connection &connection, const QString &path, Access access);

// The column that keys the cards in key order: SQLite's rowid on a file (the
// ID of the program's files), ID on a server.
QString keyColumn(const dataset::Connection &connection);

// Sets meter's total to the largest key of table Dept, the length of a read
// in key order. Only for the progress: a damaged file's table may refuse it,
// and the read that follows then says why; on a server the failure is the
// connection's, and is thrown.
void setTotalToLargestKey(dataset::Connection &connection, ProgressMeter &meter);

// Runs work on the card file at path, open on connection; a
// dataset::DataSetError it raises (a statement that the store refused or that
// failed) becomes the Error CannotUse with that text as its reason, naming the
// file, or the server and the database. A server's other errors (it cannot be
// reached, the connection broke, the role may not) pass on as they are: their
// texts name the server and the database themselves.
template <typename Work>
auto usingCardFile(const dataset::Connection &connection, const QString &path, Work work)
{
    try {
        return work();
    } catch (const dataset::PgError &error) {
        if (error.kind() != dataset::PgError::Kind::Statement)
            throw;
        throw Error(Error::Kind::CannotUse, connection.databasePath(), error.message());
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotUse, path, error.message());
    }
}

} // namespace cardfile
