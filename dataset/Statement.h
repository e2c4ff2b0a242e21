#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace dataset {

class Connection;

// One prepared statement, finalized with the object. A failure raises
// DataSetError: the connection's own error for a statement on a Connection,
// else SQLite's reason, after the context when one is given.
class Statement
{
public:
    // Asks for a statement that does not throw when it cannot be prepared, for
    // a caller to whom the failure is an answer rather than an error.
    struct NoThrow
    {
    };

    Statement(sqlite3 *db, const QByteArray &sql, const QString &context = QString());
    Statement(sqlite3 *db, const QByteArray &sql, NoThrow);
    Statement(const Connection &connection, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, long long value);
    // Binds UTF-8 text that SQLite reads in place: it must stay valid until the
    // statement is rebound, reset past its use or destroyed.
    void bindText(int index, const char *utf8, int size);
    // Binds UTF-8 text that SQLite copies.
    void bindTransient(int index, const QByteArray &utf8);
    void bindNull(int index);
    // Steps once: true while a row is there, false when the statement is done.
    bool step();
    void reset();

    long long integer(int column) const;
    // A column of the current row as UTF-8 text, valid until the next step;
    // NULL reads as empty.
    std::string_view utf8(int column) const;
    QString text(int column) const;

    // SQLite's result code of the prepare; the statement is usable only when
    // it is SQLITE_OK.
    int prepareResult() const { return m_prepareResult; }

    // For the SQLite calls this class does not wrap.
    sqlite3_stmt *get() const { return m_stmt; }
    operator sqlite3_stmt *() const { return m_stmt; }

private:
    [[noreturn]] void fail() const;

    sqlite3 *m_db;
    const Connection *m_connection = nullptr;
    QString m_context;
    sqlite3_stmt *m_stmt = nullptr;
    int m_prepareResult;
};

} // namespace dataset
