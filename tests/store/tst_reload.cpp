// A load of the card list that fails leaves the list as it was: the same rows,
// the same current card, and the error for the caller; on a card file and on a
// server alike.

#include "SqliteFile.h"

#include "CardStore.h"
#include "CardStoreFixture.h"
#include "FaultVfs.h"

#include <QTest>
#include <sqlite3.h>

using datasettest::CardQuery;
using datasettest::errorOf;
using storetest::CardStoreFixture;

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
    void firstLoadThatFailsStaysClosed_data() { storetest::addStoreRows(); }
    void firstLoadThatFailsStaysClosed();
};

void TestReload::failedReloadKeepsTheList_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("error");

    using storetest::newRow;
    using storetest::postgresql;
    using storetest::sqlite;
    const QString refused = store::baseStatement + QStringLiteral(" and City like");
    newRow(sqlite, "refused statement")
        << sqlite << refused << false << QStringLiteral("incomplete input");
    newRow(postgresql, "refused statement")
        << postgresql << refused << false << QStringLiteral("syntax error");
    // 乙 is the second row: the load fails after it has read a row.
    const QString overflow =
        store::baseStatement +
        QStringLiteral(" and (case when Name = '乙' then abs(-9223372036854775807 - 1) "
                       "else 1 end) > 0");
    newRow(sqlite, "fails after reading rows")
        << sqlite << overflow << false << QStringLiteral("integer overflow");
    newRow(postgresql, "fails after reading rows")
        << postgresql << overflow << false << QStringLiteral("bigint out of range");
    newRow(sqlite, "file locked") << sqlite
                                  << store::baseStatement + QStringLiteral(" and City = '北京'")
                                  << true << QStringLiteral("锁定");
}

void TestReload::failedReloadKeepsTheList()
{
    QFETCH(QString, store);
    QFETCH(QString, statement);
    QFETCH(bool, locked);
    QFETCH(QString, error);
    const CardStoreFixture file(store, QList<QStringList>{{"甲", "", "", "", "北京"},
                                                          {"乙", "", "", "", "上海"},
                                                          {"丙", "", "", "", "北京"}});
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
    QFETCH(QString, store);
    const CardStoreFixture file(store);
    CardQuery cards(file.connectionString());
    cards.list.CurrentSQL = store::baseStatement + QStringLiteral(" and City like");
    QVERIFY(!errorOf([&] { cards.list.ReloadCards(); }).isEmpty());
    QVERIFY(!cards->Active());
}

QTEST_GUILESS_MAIN(TestReload)
#include "tst_reload.moc"
