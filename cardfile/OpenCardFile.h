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

// Opens the card file at path through the program's connection, with its
// checks: a missing, odd or damaged file raises dataset::DataSetError with
// the connection's own text, which names the file. The connection never
// creates a file.
void openCardFile(dataset::Connection &connection, const QString &path, Access access);

// As openCardFile, and then requires table Dept with the fifteen card
// columns: throws cardfile::Error NotACardFile, with SQLite's reason, when it
// lacks one.
void openCardTable(dataset::Connection &connection, const QString &path, Access access);

// Runs work on the open card file at path; a dataset::DataSetError it raises
// (a statement that SQLite refused or that failed) becomes the Error
// CannotUse with that text as its reason.
template <typename Work> auto usingCardFile(const QString &path, Work work)
{
    try {
        return work();
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotUse, path, error.message());
    }
}

} // namespace cardfile
