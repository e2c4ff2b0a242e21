#pragma once

#include "Params.h"
#include "PgResult.h"
#include "RowStore.h"
#include "Statement.h"
#include "Transaction.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace dataset {

class Connection;
class PgConnection;

// One statement on the store of a connection, a file or a server alike, for
// operations that run their own SQL: its parameters are written "?" and
// numbered from 1 in the order they stand; every value travels as a
// parameter, never inside the text. On a file it is one prepared SQLite
// statement; on a server it runs when it is first stepped, with the values
// bound then.
//
// Failures raise DataSetError: the connection's own text, which names the
// file, or the server and the database.
class StoreStatement
{
public:
    // The connection must be open.
    StoreStatement(Connection &connection, const QString &sql);
    StoreStatement(const StoreStatement &) = delete;
    StoreStatement &operator=(const StoreStatement &) = delete;

    void bind(int index, long long value);
    // UTF-8 text, which must stay valid until the statement is stepped.
    void bindText(int index, std::string_view utf8);
    // Text that the statement copies.
    void bindText(int index, const QString &text);
    void bindNull(int index);
    // Bytes for a BLOB (bytea on a server), which the statement copies.
    void bindBlob(int index, const QByteArray &bytes);

    // Steps once: true while a row is there, false when the statement is
    // done.
    bool step();
    // Readies the statement for a run with new values.
    void reset();
    // Calls row() for every row of the statement, with its values readable
    // here during the call. On a server the rows stream in as they arrive
    // instead of being held all at once.
    void forEachRow(const std::function<void()> &row);

    bool isNull(int column) const;
    long long integer(int column) const;
    // A value of the current row as UTF-8, valid until the next step; NULL
    // reads as empty.
    std::string_view utf8(int column) const;
    QString text(int column) const;
    // A BLOB (bytea) value of the current row.
    QByteArray blob(int column) const;
    // The rows the last run changed.
    long long changes() const;

    // The SQL of a statement whose parameters are "?", for a server: the
    // parameters numbered $1, $2, ... (a "?" inside quotes stays).
    static QString numberedParameters(const QString &sql);

private:
    // The bound values, for the server.
    Params boundParams() const;

    PgConnection *m_server = nullptr;
    std::optional<Statement> m_sqlite;
    sqlite3 *m_db = nullptr;

    QString m_sql;
    std::vector<std::optional<QByteArray>> m_values;
    PgResult m_result;
    bool m_ran = false;
    int m_row = -1;
    long long m_changes = 0;
    // The row a stream hands over, on a server.
    const RawValue *m_streamed = nullptr;
};

// A transaction on the store of a connection: begun by the constructor,
// written by commit(), rolled back by the destructor when it was not
// committed. For writing, on a file, it takes the write lock at once, so that
// a file that another program writes refuses the work before any is done.
class StoreTransaction
{
public:
    enum class Use
    {
        Writing,
        // Reads one consistent state of the cards, and writes nothing.
        Reading
    };

    explicit StoreTransaction(Connection &connection, Use use = Use::Writing);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;

    void commit();

private:
    PgConnection *m_server = nullptr;
    std::optional<Transaction> m_sqlite;
    bool m_open = false;
};

} // namespace dataset
