#pragma once

#include <QString>

struct sqlite3;

namespace dataset {

// A transaction on an SQLite connection: begun by the constructor, written by
// commit(), and rolled back by the destructor when it was not committed, so
// that an exception leaving the scope, or a return before commit(), writes
// nothing. A failure to begin or to commit raises DataSetError with SQLite's
// reason, after the context when one is given.
class Transaction
{
public:
    enum class Lock
    {
        // Takes the write lock at the first write.
        Deferred,
        // Takes the write lock at once, so that a file another program is
        // writing refuses the transaction before any work is done.
        Immediate
    };

    explicit Transaction(sqlite3 *db, Lock lock = Lock::Deferred,
                         const QString &context = QString());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    void execute(const char *sql);

    sqlite3 *m_db;
    QString m_context;
    bool m_open = false;
};

} // namespace dataset
