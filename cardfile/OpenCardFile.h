#pragma once

#include "DataSetError.h"
#include "Error.h"

#include <QString>

namespace dataset {
class Connection;
}

namespace cardfile {

enum class Access
{
    ReadOnly,
    ReadWrite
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

// Runs work on the open card file at path; a dataset::DataSetError it raises
// (a statement that SQLite refused or that failed) becomes the Error
// CannotUse with that text as its reason. On a server the error passes on as
// it is: the server's texts name the server and the database themselves.
template <typename Work> auto usingCardFile(const QString &path, Work work)
{
    try {
        return work();
    } catch (const dataset::DataSetError &error) {
        if (isServerPath(path))
            throw;
        throw Error(Error::Kind::CannotUse, path, error.message());
    }
}

} // namespace cardfile
