/*
 * Moves values between SQLite statements and the row store. It describes result columns, reads
 * each stepped row as byte views tagged with their stored type, and binds such values back as
 * parameters. readRows returns the step code that ended the read; readResult turns it into the
 * connection's error unless the file is known to be damaged.
 */
#include "SqliteValues.h"

#include "Connection.h"
#include "DataSetError.h"

#include <sqlite3.h>

namespace dataset {

namespace {

bool isTextType(const char *declared)
{
    // No declared type, as for an expression column, counts as text; an empty declared type does
    // not.
    if (!declared || !*declared)
        return declared == nullptr;
    const QByteArray type = QByteArray(declared).toUpper();
    // INT is tested first, so a declared type holding both, such as CHARINT, counts as not text.
    if (type.contains("INT"))
        return false;
    return type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT");
}

} // namespace

std::vector<ResultColumn> resultColumns(sqlite3_stmt *stmt)
{
    std::vector<ResultColumn> columns(std::size_t(sqlite3_column_count(stmt)));
    for (int c = 0; c < int(columns.size()); ++c) {
        const char *declared = sqlite3_column_decltype(stmt, c);
        columns[std::size_t(c)] = {QString::fromUtf8(sqlite3_column_name(stmt, c)),
                                   QString::fromUtf8(declared), isTextType(declared)};
    }
    return columns;
}

// The value is read through one sqlite3_column_value call: its sqlite3_value_*
// calls take no lock, which is safe since a connection is used by one thread
// only, and a load reads millions of values.
RawValue columnValue(sqlite3_stmt *stmt, int column, QByteArray &realText)
{
    sqlite3_value *value = sqlite3_column_value(stmt, column);
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return {};
    if (type == SQLITE_FLOAT) {
        // Seventeen significant digits keep every double exact, e.g. 0.1 prints as
        // 0.10000000000000001; the view points into realText, which the caller keeps.
        realText = QByteArray::number(sqlite3_value_double(value), 'g', 17);
        return {std::string_view(realText.constData(), std::size_t(realText.size())), false,
                StoredType::Real};
    }
    const auto *bytes = type == SQLITE_BLOB
                            ? static_cast<const char *>(sqlite3_value_blob(value))
                            : reinterpret_cast<const char *>(sqlite3_value_text(value));
    // The size is asked after the pointer, since fetching text or a blob may convert the value.
    const std::size_t size = std::size_t(sqlite3_value_bytes(value));
    // A zero-length blob can give a null pointer, so an empty view over a literal stands in.
    return {std::string_view(bytes ? bytes : "", size), false,
            type == SQLITE_INTEGER ? StoredType::Integer
            : type == SQLITE_BLOB  ? StoredType::Blob
                                   : StoredType::Text};
}

int readRows(sqlite3_stmt *stmt, RowStore &rows)
{
    const int columns = sqlite3_column_count(stmt);
    // Both buffers are reused for every row: the views point into them and into SQLite's current
    // row, valid only until the next step.
    std::vector<RawValue> values(static_cast<std::size_t>(columns));
    std::vector<QByteArray> realTexts(static_cast<std::size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            values[std::size_t(c)] = columnValue(stmt, c, realTexts[std::size_t(c)]);
        rows.append(values.data());
    }
    // SQLITE_DONE after a full read, else the failing code.
    return rc;
}

void readResult(const Connection &connection, sqlite3_stmt *stmt, RowStore &rows)
{
    const int rc = readRows(stmt, rows);
    // On a file opened read-only after a failed check, a corrupt page ends the read early but
    // keeps the rows already read.
    const bool damageReached = (rc & 0xff) == SQLITE_CORRUPT && connection.Damaged();
    if (rc != SQLITE_DONE && !damageReached)
        throw connection.lastError();
}

void bindValue(sqlite3_stmt *stmt, int index, const RawValue &value)
{
    if (value.isNull) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    // fromRawData wraps the bytes without copying; SQLITE_TRANSIENT makes SQLite copy them before
    // the wrapper goes.
    const QByteArray text =
        QByteArray::fromRawData(value.text.data(), qsizetype(value.text.size()));
    switch (value.type) {
    case StoredType::Integer:
        // Integers and reals travel as text and are parsed back; text that does not parse binds 0.
        sqlite3_bind_int64(stmt, index, text.toLongLong());
        break;
    case StoredType::Real:
        sqlite3_bind_double(stmt, index, text.toDouble());
        break;
    case StoredType::Blob:
        sqlite3_bind_blob(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    case StoredType::Text:
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
}

} // namespace dataset
