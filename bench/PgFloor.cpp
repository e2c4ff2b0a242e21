/*
 * Reads a statement's rows through libpq alone, as COPY text, in single-row mode or as one whole
 * result. Every value is folded into a checksum through take, so each way does a reader's work.
 * pgFloorLoad picks the reader by mode and returns its row count. Every failing libpq step throws
 * with the connection's last error message.
 */
#include "PgFloor.h"

#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

[[noreturn]] void fail(PGconn *conn)
{
    throw std::runtime_error(PQerrorMessage(conn));
}

void checkStatus(PGconn *conn, const Result &result, ExecStatusType wanted)
{
    if (PQresultStatus(result.get()) != wanted)
        fail(conn);
}

// Adds what a reader needs of one value to the checksum: its length and first
// byte.
void take(std::size_t &checksum, const char *value, std::size_t length)
{
    // Example: "abc" adds 3 + 97 = 100; an empty value adds 0.
    checksum += length + (length > 0 ? static_cast<unsigned char>(value[0]) : 0);
}

// Splits one COPY text row at its tabs; a value with a backslash is unescaped
// into scratch first.
void takeCopyRow(std::size_t &checksum, const char *row, std::size_t size, std::string &scratch)
{
    if (size > 0 && row[size - 1] == '\n')
        --size;
    const char *value = row;
    const char *const end = row + size;
    for (;;) {
        const auto *tab = static_cast<const char *>(std::memchr(value, '\t', end - value));
        const char *const valueEnd = tab ? tab : end;
        const std::size_t length = std::size_t(valueEnd - value);
        // Values without a backslash are taken in place. A value that is exactly \N is COPY's NULL
        // and adds nothing.
        if (!std::memchr(value, '\\', length)) {
            take(checksum, value, length);
        } else if (!(length == 2 && value[1] == 'N')) {
            scratch.clear();
            for (const char *p = value; p < valueEnd; ++p) {
                // A backslash before b, f, n, r, t or v gives that control character; before any
                // other byte it gives that byte, so two backslashes give one. A backslash ending
                // the value is kept. Testing *p keeps strchr from matching the null that ends
                // from.
                if (*p == '\\' && p + 1 < valueEnd) {
                    ++p;
                    const char *const from = "bfnrtv";
                    const char *const to = "\b\f\n\r\t\v";
                    const char *escape = std::strchr(from, *p);
                    scratch.push_back(escape && *p ? to[escape - from] : *p);
                } else {
                    scratch.push_back(*p);
                }
            }
            take(checksum, scratch.data(), scratch.size());
        }
        if (!tab)
            break;
        value = tab + 1;
    }
}

int readCopy(PGconn *conn, const QByteArray &statement, std::size_t &checksum)
{
    const QByteArray copy = "COPY (" + statement + ") TO STDOUT";
    checkStatus(conn, Result(PQexec(conn, copy.constData()), PQclear), PGRES_COPY_OUT);
    std::string scratch;
    int rows = 0;
    char *row = nullptr;
    int size;
    // PQgetCopyData blocks (async 0) and returns a row's length, or -1 at the end or -2 on error.
    // Either ends the loop, and the final result then tells which it was.
    while ((size = PQgetCopyData(conn, &row, 0)) > 0) {
        takeCopyRow(checksum, row, std::size_t(size), scratch);
        PQfreemem(row);
        ++rows;
    }
    checkStatus(conn, Result(PQgetResult(conn), PQclear), PGRES_COMMAND_OK);
    // Draining the remaining results leaves the connection ready for the next statement.
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    return rows;
}

void takeResultRows(std::size_t &checksum, const PGresult *result)
{
    const int columns = PQnfields(result);
    for (int r = 0; r < PQntuples(result); ++r)
        for (int c = 0; c < columns; ++c)
            take(checksum, PQgetvalue(result, r, c), std::size_t(PQgetlength(result, r, c)));
}

int readSingleRows(PGconn *conn, const QByteArray &statement, std::size_t &checksum)
{
    // Single-row mode must be set right after sending, before any result is read.
    if (!PQsendQuery(conn, statement.constData()) || !PQsetSingleRowMode(conn))
        fail(conn);
    int rows = 0;
    bool failed = false;
    // Each row arrives as a PGRES_SINGLE_TUPLE result, and a last empty PGRES_TUPLES_OK ends the
    // set. Any other status marks failure, but reading goes on to the null result so the
    // connection is free before throwing.
    while (PGresult *result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE) {
            takeResultRows(checksum, result);
            ++rows;
        } else if (status != PGRES_TUPLES_OK) {
            failed = true;
        }
        PQclear(result);
    }
    if (failed)
        fail(conn);
    return rows;
}

int readWhole(PGconn *conn, const QByteArray &statement, std::size_t &checksum)
{
    const Result result(PQexec(conn, statement.constData()), PQclear);
    checkStatus(conn, result, PGRES_TUPLES_OK);
    takeResultRows(checksum, result.get());
    return PQntuples(result.get());
}

} // namespace

int pgFloorLoad(pg_conn *conn, const QByteArray &statement, PgReadMode mode)
{
    std::size_t checksum = 0;
    const int rows = mode == PgReadMode::Copy        ? readCopy(conn, statement, checksum)
                     : mode == PgReadMode::SingleRow ? readSingleRows(conn, statement, checksum)
                                                     : readWhole(conn, statement, checksum);
    // Keeps the reads from being optimised away.
    if (checksum == 1)
        std::fputc('\0', stderr);
    return rows;
}

} // namespace bench
