// A load of the card list that fails leaves the list as it was: the same rows,
// the same current card, and the error for the caller.

#include "SqliteFile.h"

#include "CardStore.h"
#include "FaultVfs.h"

#include <QTest>
#include <sqlite3.h>

using datasettest::CardQuery;
using datasettest::errorOf;
using datasettest::SqliteFile;

namespace {

QStringList names(const dataset::Query &query)
{
    QStringList listed;
    const dataset::Field *name = query.FieldByName(QStringLiteral("Name"));
    for (int row = 0; row < query.rowCount(); ++row)
        listed.append(query.cellText(row, name));
    return listed;
}

} // namespace

class TestReload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { faultvfs::install(); }
    void cleanup() { faultvfs::clear(); }
    void failedReloadKeepsTheList_data();
    void failedReloadKeepsTheList();
    void firstLoadThatFailsStaysClosed();
};

void TestReload::failedReloadKeepsTheList_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("error");

    QTest::newRow("refused statement") << store::baseStatement + QStringLiteral(" and City like")
                                       << false << QStringLiteral("incomplete input");
    // 乙 is the second row: the load fails after it has read a row.
    QTest::newRow("fails after reading rows")
        << store::baseStatement +
               QStringLiteral(" and (case when Name = '乙' then abs(-9223372036854775807 - 1) "
                              "else 1 end)")
        << false << QStringLiteral("integer overflow");
    QTest::newRow("file locked") << store::baseStatement + QStringLiteral(" and City = '北京'")
                                 << true << QStringLiteral("锁定");
}

void TestReload::failedReloadKeepsTheList()
{
    QFETCH(QString, statement);
    QFETCH(bool, locked);
    QFETCH(QString, error);
    SqliteFile file;
    QVERIFY(file.exec(QStringLiteral("insert into Dept (Name, City, Del) values ('甲', '北京', "
                                     "'否'), ('乙', '上海', '否'), ('丙', '北京', '否')"))
                .isEmpty());
    CardQuery cards(file.connectionString());
    cards.list.CurrentSQL = store::baseStatement;
    cards.list.ReloadCards();
    cards->MoveTo(2);

    if (locked)
        faultvfs::failNext(faultvfs::Operation::Lock, SQLITE_BUSY, -1);
    cards.list.CurrentSQL = statement;
    const QString raised = errorOf([&] { cards.list.ReloadCards(); });

    QVERIFY2(raised.contains(error), qPrintable(raised));
    QCOMPARE(cards->state(), dataset::Query::State::Browse);
    QCOMPARE(names(cards.query), (QStringList{"甲", "乙", "丙"}));
    QCOMPARE(cards->RecordCount(), 3);
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("丙"));
    QCOMPARE(cards.list.CurrentSQL, statement);

    // The list still takes changes and finds its rows.
    faultvfs::clear();
    cards->Edit();
    cards.set(QStringLiteral("Name"), QStringLiteral("丁"));
    QCOMPARE(errorOf([&] { cards->Post(); }), QString());
    QCOMPARE(file.select(QStringLiteral("select Name from Dept order by ID")),
             QStringLiteral("甲\n乙\n丁"));
}

void TestReload::firstLoadThatFailsStaysClosed()
{
    SqliteFile file;
    CardQuery cards(file.connectionString());
    cards.list.CurrentSQL = store::baseStatement + QStringLiteral(" and City like");
    QVERIFY(!errorOf([&] { cards.list.ReloadCards(); }).isEmpty());
    QVERIFY(!cards->Active());
}

QTEST_GUILESS_MAIN(TestReload)
#include "tst_reload.moc"
