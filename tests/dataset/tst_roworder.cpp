// Listing the fetched rows in another order: the row numbers of moves, cells
// and edits follow the order, the current card stays current, and new rows,
// posts and loads behave as in the order the rows were read.

#include "../support/StopOnFailure.h"
#include "SqliteFile.h"

#include <QTest>
#include <memory>
#include <vector>

using dataset::Query;
using datasettest::CardQuery;
using datasettest::errorOf;
using datasettest::SqliteFile;

namespace {

void addFourCards(const SqliteFile &file)
{
    QVERIFY(file.exec(QStringLiteral("insert into Dept (ID, Name, Dept, City) values "
                                     "(1, '甲', '甲公司', '北京'), (2, '乙', '乙公司', '上海'), "
                                     "(3, '丙', '丙公司', '广州'), (4, '丁', '丁公司', '深圳')"))
                .isEmpty());
}

QStringList names(CardQuery &cards)
{
    QStringList out;
    const dataset::Field *name = cards->FieldByName(QStringLiteral("Name"));
    for (int row = 0; row < cards->rowCount(); ++row)
        out.append(cards->cellText(row, name));
    return out;
}

std::shared_ptr<const std::vector<int>> order(std::vector<int> rows)
{
    return std::make_shared<const std::vector<int>>(std::move(rows));
}

} // namespace

class TestRowOrder : public QObject
{
    Q_OBJECT
private slots:
    void currentCardStays_data();
    void currentCardStays();
    void editAndAppendInTheOrder();
    void loadListsEveryRowAgain();
    void droppedRowsLeaveTheList_data();
    void droppedRowsLeaveTheList();
};

// The card current before keeps its place as current where it is listed;
// otherwise the first listed card becomes current.
void TestRowOrder::currentCardStays_data()
{
    QTest::addColumn<std::vector<int>>("rows");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("current");
    QTest::newRow("reversed") << std::vector<int>{3, 2, 1, 0} << QStringList{"丁", "丙", "乙", "甲"}
                              << QStringLiteral("丙");
    QTest::newRow("current card not listed")
        << std::vector<int>{3, 1} << QStringList{"丁", "乙"} << QStringLiteral("丁");
    QTest::newRow("none listed") << std::vector<int>{} << QStringList{} << QString();
}

void TestRowOrder::currentCardStays()
{
    QFETCH(std::vector<int>, rows);
    QFETCH(QStringList, listed);
    QFETCH(QString, current);
    SqliteFile file;
    STOP_ON_FAILURE(addFourCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    cards->MoveTo(2);
    cards->setRowOrder(order(rows));
    QCOMPARE(names(cards), listed);
    QCOMPARE(cards->RecordCount(), listed.size());
    QCOMPARE(cards->currentRow() >= 0 ? cards.text(QStringLiteral("Name")) : QString(), current);
    cards->setRowOrder(nullptr);
    QCOMPARE(names(cards), (QStringList{"甲", "乙", "丙", "丁"}));
}

// An edit writes the card listed at the current row; a new card is listed
// last and a cancelled one leaves the order as it was.
void TestRowOrder::editAndAppendInTheOrder()
{
    SqliteFile file;
    STOP_ON_FAILURE(addFourCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    cards->setRowOrder(order({3, 2, 1, 0}));
    cards->MoveTo(1);
    cards->Edit();
    cards.set(QStringLiteral("City"), QStringLiteral("天津"));
    cards->Post();
    QCOMPARE(file.select(QStringLiteral("select City from Dept where ID = 3")),
             QStringLiteral("天津"));

    cards->Append();
    QCOMPARE(
        errorOf([&] { cards->setRowOrder(nullptr); }),
        QStringLiteral("ADOQuery1: Cannot list the rows in another order while a row is appended"));
    cards->Cancel();
    QCOMPARE(names(cards), (QStringList{"丁", "丙", "乙", "甲"}));
    QCOMPARE(cards->currentRow(), 1);

    cards->Append();
    cards.set(QStringLiteral("Name"), QStringLiteral("戊"));
    cards.set(QStringLiteral("Dept"), QStringLiteral("戊公司"));
    cards->Post();
    QCOMPARE(names(cards), (QStringList{"丁", "丙", "乙", "甲", "戊"}));
    QCOMPARE(cards->currentRow(), 4);
    QCOMPARE(cards->storedRow(4), 4);
}

void TestRowOrder::loadListsEveryRowAgain()
{
    SqliteFile file;
    STOP_ON_FAILURE(addFourCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    cards->setRowOrder(order({1, 0}));
    cards.reload();
    QVERIFY(!cards->rowOrder());
    QCOMPARE(names(cards), (QStringList{"甲", "乙", "丙", "丁"}));
    QCOMPARE(cards->currentRow(), 0);
}

// Rows dropped without reading the file leave the list, in the order it has,
// and the card at the current one's place becomes current.
void TestRowOrder::droppedRowsLeaveTheList_data()
{
    QTest::addColumn<std::vector<int>>("rows"); // the order; empty: as read
    QTest::addColumn<int>("current");
    QTest::addColumn<std::vector<int>>("dropped");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("nowCurrent");
    QTest::newRow("as read, current stays") << std::vector<int>{} << 3 << std::vector<int>{1, 0}
                                            << QStringList{"丙", "丁"} << QStringLiteral("丁");
    QTest::newRow("as read, current dropped")
        << std::vector<int>{} << 1 << std::vector<int>{1} << QStringList{"甲", "丙", "丁"}
        << QStringLiteral("丙");
    QTest::newRow("as read, the last dropped") << std::vector<int>{} << 3 << std::vector<int>{3, 2}
                                               << QStringList{"甲", "乙"} << QStringLiteral("乙");
    QTest::newRow("in another order") << std::vector<int>{3, 1, 0} << 2 << std::vector<int>{1}
                                      << QStringList{"丁", "甲"} << QStringLiteral("甲");
    QTest::newRow("every row") << std::vector<int>{} << 0 << std::vector<int>{0, 1, 2, 3}
                               << QStringList{} << QString();
}

void TestRowOrder::droppedRowsLeaveTheList()
{
    QFETCH(std::vector<int>, rows);
    QFETCH(int, current);
    QFETCH(std::vector<int>, dropped);
    QFETCH(QStringList, listed);
    QFETCH(QString, nowCurrent);
    SqliteFile file;
    STOP_ON_FAILURE(addFourCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    if (!rows.empty())
        cards->setRowOrder(order(rows));
    cards->MoveTo(current);
    cards->dropRows(dropped);
    QCOMPARE(names(cards), listed);
    QCOMPARE(cards->currentRow() >= 0 ? cards.text(QStringLiteral("Name")) : QString(), nowCurrent);
    // The file is not read again, nor written.
    QCOMPARE(file.select(QStringLiteral("select count(*) from Dept")), QStringLiteral("4"));
}

QTEST_MAIN(TestRowOrder)
#include "tst_roworder.moc"
