// dataset::Transaction: what reaches the file when the scope ends each way.

#include "DataSetError.h"
#include "Transaction.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>

using dataset::Transaction;

namespace {

using Database = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>;

Database open(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    return Database(db, sqlite3_close_v2);
}

int count(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr);
    const int rows = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return rows;
}

bool insert(sqlite3 *db)
{
    return sqlite3_exec(db, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

class TestTransaction : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void scopeEnd_data();
    void scopeEnd();
    void failures_data();
    void failures();

private:
    QTemporaryDir m_folder;
    QString m_path;
};

void TestTransaction::init()
{
    m_path = m_folder.filePath(QStringLiteral("t%1.db")
                                   .arg(QTest::currentDataTag())
                                   .replace(QLatin1Char(' '), QLatin1Char('_')));
    QFile::remove(m_path);
    const Database db = open(m_path);
    QCOMPARE(sqlite3_exec(db.get(), "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
}

void TestTransaction::scopeEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("rows");
    QTest::newRow("commit") << "commit" << 1;
    QTest::newRow("return before commit") << "return" << 0;
    QTest::newRow("exception") << "throw" << 0;
}

void TestTransaction::scopeEnd()
{
    QFETCH(QString, end);
    QFETCH(int, rows);
    const Database db = open(m_path);
    try {
        Transaction transaction(db.get());
        QVERIFY(insert(db.get()));
        QCOMPARE(count(open(m_path).get()), 0);
        if (end == QLatin1String("throw"))
            throw std::runtime_error("a step failed");
        if (end == QLatin1String("commit"))
            transaction.commit();
    } catch (const std::runtime_error &) {
    }
    QCOMPARE(sqlite3_get_autocommit(db.get()), 1);
    QCOMPARE(count(open(m_path).get()), rows);
}

// Another connection holds the file: an immediate transaction is refused at
// once, a deferred one when it commits, and neither leaves a write behind.
void TestTransaction::failures_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("immediate");
    QTest::newRow("write lock held, immediate") << "BEGIN IMMEDIATE" << true;
    QTest::newRow("read lock held, commit") << "BEGIN; SELECT * FROM t" << false;
}

void TestTransaction::failures()
{
    QFETCH(QString, other);
    QFETCH(bool, immediate);
    const Database holder = open(m_path);
    sqlite3_stmt *reading = nullptr;
    if (immediate) {
        QCOMPARE(sqlite3_exec(holder.get(), other.toUtf8().constData(), nullptr, nullptr, nullptr),
                 SQLITE_OK);
    } else {
        QVERIFY(insert(holder.get()));
        sqlite3_exec(holder.get(), "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(holder.get(), "SELECT * FROM t", -1, &reading, nullptr);
        QCOMPARE(sqlite3_step(reading), SQLITE_ROW);
    }
    const Database db = open(m_path);
    QString error;
    try {
        Transaction transaction(
            db.get(), immediate ? Transaction::Lock::Immediate : Transaction::Lock::Deferred,
            QStringLiteral("Cannot write 'x'"));
        QVERIFY(insert(db.get()));
        transaction.commit();
    } catch (const dataset::DataSetError &e) {
        error = e.message();
    }
    sqlite3_finalize(reading);
    sqlite3_exec(holder.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    QCOMPARE(error, QStringLiteral("Cannot write 'x': database is locked"));
    QCOMPARE(sqlite3_get_autocommit(db.get()), 1);
    QCOMPARE(count(db.get()), immediate ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
