#pragma once

#include <QString>

struct sqlite3;

namespace dataset {

class RowStore;

// Reads the rows of sql, a statement that scans table in its stored order, on
// this thread and a second one when splitByRowid splits it (the table spans at
// least minimumRows rowids): each rowid range goes into a store of its own,
// filled from the memory that rows keeps from the last load, and the stores
// are appended to rows in range order, so that rows holds the same rows, in the
// same order, as one reader gives. rows has been recycled for the result's
// columns.
//
// False when the statement is not split, or when a range failed: rows then
// holds no rows (it keeps the memory), and the caller reads in one piece over
// its own connection, which meets the same failure and reports it as every
// other load does.
bool fetchSplit(sqlite3 *db, const QString &sql, const QString &table, int minimumRows,
                RowStore &rows);

} // namespace dataset
