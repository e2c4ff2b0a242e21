#pragma once

#include "RowStore.h"

#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3_stmt;

namespace dataset {

class Connection;

// A column of a statement's result: its name, the type its table column was
// declared with (empty for an expression) and whether that type holds text by
// SQLite's affinity rules: it names no INT and contains CHAR, CLOB or TEXT. An
// expression is taken as text too.
struct ResultColumn
{
    QString name;
    QString declaredType;
    bool isText = true;
};
std::vector<ResultColumn> resultColumns(sqlite3_stmt *stmt);

// One column of the current result row, with the type it is stored with. A
// real is written into realText with every digit it needs to read back as the
// same number; the other values point into the statement's own memory, valid
// until the next step.
RawValue columnValue(sqlite3_stmt *stmt, int column, QByteArray &realText);

// Steps the statement to its end, appending every row to rows; returns
// SQLite's last result code, SQLITE_DONE when every row was read.
int readRows(sqlite3_stmt *stmt, RowStore &rows);

// Reads every row of the statement on connection into rows. A damaged file,
// opened read-only after its check failed, gives the rows before the damage;
// any other failure throws the connection's error.
void readResult(const Connection &connection, sqlite3_stmt *stmt, RowStore &rows);

// Binds a value as it was read, with the type it is stored with, so that
// comparing it with the file finds the same value; an edited value is text.
void bindValue(sqlite3_stmt *stmt, int index, const RawValue &value);

} // namespace dataset
