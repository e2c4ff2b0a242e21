#include "DataSetError.h"
#include "Statement.h"

#include <QTest>
#include <memory>
#include <sqlite3.h>

using dataset::Statement;

namespace {

using Database = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>;

Database memoryDatabase()
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    return Database(db, sqlite3_close_v2);
}

} // namespace

class TestStatement : public QObject
{
    Q_OBJECT
private slots:
    void refusedSql();
    void bindsTextAndNull();
};

// The probe form answers with SQLite's code where the other throws the
// reason after its context.
void TestStatement::refusedSql()
{
    const Database db = memoryDatabase();
    const QByteArray sql("selec 1");

    const Statement probe(db.get(), sql, Statement::NoThrow());
    QCOMPARE(probe.prepareResult(), SQLITE_ERROR);
    QVERIFY(!probe.get());

    QString error;
    try {
        Statement statement(db.get(), sql, QStringLiteral("Cannot read 'x'"));
    } catch (const dataset::DataSetError &e) {
        error = e.message();
    }
    QCOMPARE(error, QStringLiteral("Cannot read 'x': near \"selec\": syntax error"));

    Statement good(db.get(), QByteArray("SELECT 1"), Statement::NoThrow());
    QCOMPARE(good.prepareResult(), SQLITE_OK);
    QVERIFY(good.step());
}

// Text is bound in place with its length (an embedded NUL included) and NULL
// stays NULL, over a reused statement.
void TestStatement::bindsTextAndNull()
{
    const Database db = memoryDatabase();
    Statement(db.get(), QByteArray("CREATE TABLE t (n, a, b)")).step();
    Statement insert(db.get(), QByteArray("INSERT INTO t VALUES (?, ?, ?)"));
    const QByteArray name = QStringLiteral("张伟").toUtf8();
    const QByteArray withNul("a\0b", 3);

    insert.bind(1, 1);
    insert.bindText(2, name.constData(), int(name.size()));
    insert.bindNull(3);
    QVERIFY(!insert.step());
    insert.reset();
    insert.bind(1, 2);
    insert.bindNull(2);
    insert.bindText(3, withNul.constData(), int(withNul.size()));
    QVERIFY(!insert.step());

    Statement rows(db.get(), QByteArray("SELECT a IS NULL, a, b IS NULL, length(CAST(b AS BLOB)) "
                                        "FROM t ORDER BY n"));
    QVERIFY(rows.step());
    QCOMPARE(rows.integer(0), 0LL);
    QCOMPARE(rows.text(1), QStringLiteral("张伟"));
    QCOMPARE(rows.integer(2), 1LL);
    QVERIFY(rows.step());
    QCOMPARE(rows.integer(0), 1LL);
    QCOMPARE(rows.integer(2), 0LL);
    QCOMPARE(rows.integer(3), 3LL);
    QVERIFY(!rows.step());
}

QTEST_GUILESS_MAIN(TestStatement)
#include "tst_statement.moc"
