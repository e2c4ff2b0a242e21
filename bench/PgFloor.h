#pragma once

#include <QByteArray>

struct pg_conn;

namespace bench {

// How the floor reads a statement's rows with libpq.
enum class PgReadMode
{
    Copy,      // COPY (statement) TO STDOUT, text format
    SingleRow, // the statement in single-row mode: one result per row
    Whole      // the statement's whole result at once
};

// Reads every row of the statement with libpq alone and reads every value, as
// any reader of the rows must (as COPY text: each row split at its tabs and
// its escapes undone); returns the rows read. Throws std::runtime_error with
// libpq's text.
int pgFloorLoad(pg_conn *conn, const QByteArray &statement, PgReadMode mode);

} // namespace bench
