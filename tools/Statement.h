#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tools {

// One prepared statement on an open card file, finalized with the object. A
// failure throws dataset::DataSetError naming the file and SQLite's reason, or with
// SQLite's reason alone where no file name is given.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &path, const QString &sql);
    Statement(sqlite3 *db, const QByteArray &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, long long value);
    // Steps once: true while a row is there, false when the statement is done.
    bool step();
    void reset();

    long long integer(int column) const;
    // A column of the current row as UTF-8 text, valid until the next step;
    // NULL reads as empty.
    std::string_view utf8(int column) const;
    QString text(int column) const;

    // For the SQLite calls this class does not wrap.
    operator sqlite3_stmt *() const { return m_stmt; }

private:
    [[noreturn]] void fail() const;

    sqlite3 *m_db;
    QString m_path;
    sqlite3_stmt *m_stmt = nullptr;
};

// Runs statements that return no rows, such as BEGIN or COMMIT.
void execute(sqlite3 *db, const QString &path, const QString &sql);

} // namespace tools
