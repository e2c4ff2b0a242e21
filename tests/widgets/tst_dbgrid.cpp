#include "Application.h"
#include "CardStore.h"
#include "CardTable.h"
#include "Connection.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "Query.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>
#include <algorithm>

using dataset::FieldDef;
using dataset::TextKind;
using testsupport::card;
using widgets::Application;

// The grid's columns: one per visible field, titled with the field's label,
// as wide as the display width in digits of the cell font but never narrower
// than the title in the title font.
class TestDBGrid : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void columns_data();
    void columns();
    void leavingNewRow_data();
    void leavingNewRow();
};

void TestDBGrid::initTestCase()
{
    Application::instance().requireAnswers(true);
}

void TestDBGrid::cleanup()
{
    const QStringList failures = Application::instance().takeBoxFailures();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestDBGrid::columns_data()
{
    QTest::addColumn<int>("cellPoints");
    QTest::addColumn<int>("titlePoints");
    // The widths in pixels of the three shown columns. A digit is 6 pixels
    // wide at 8 points and 15 at 20 points: "姓名" takes 12 digits plus 4;
    // "删除标记" and "WWW" are wider as titles than 2 and 1 digits.
    QTest::addColumn<QList<int>>("widths");

    QTest::newRow("one font") << 8 << 8 << QList<int>{76, 48, 35};
    QTest::newRow("large font") << 20 << 20 << QList<int>{184, 112, 80};
    QTest::newRow("large titles") << 8 << 20 << QList<int>{76, 112, 80};
}

void TestDBGrid::columns()
{
    QFETCH(int, cellPoints);
    QFETCH(int, titlePoints);
    QFETCH(QList<int>, widths);

    const testsupport::TempCardFile file({card({{"Name", "张三"}, {"Del", "否"}})});
    dataset::Connection connection;
    connection.ConnectionString = store::connectionString(file.path());
    dataset::Query query(QStringLiteral("ADOQuery1"), &connection);
    query.SQL->Add(QStringLiteral("select * from Dept"));
    // Digits win; the title wins over a narrow display width; a field with no
    // label is titled by its column; a hidden field has no column.
    query.AddField(FieldDef{"F1", "Name", TextKind::Wide, 12, "姓名", 12, true, ""});
    query.AddField(FieldDef{"F2", "Del", TextKind::Wide, 2, "删除标记", 0, true, ""});
    query.AddField(FieldDef{"F3", "WWW", TextKind::Wide, 30, "", 1, true, ""});
    query.AddField(FieldDef{"F4", "City", TextKind::Narrow, 10, "城市", 10, false, ""});
    widgets::DataSource source(QStringLiteral("DataSource1"), &query, nullptr);

    widgets::DBGrid grid;
    const QFont cellFont(QStringLiteral("Arial"), cellPoints);
    const QFont titleFont(QStringLiteral("Arial"), titlePoints);
    grid.setFont(cellFont);
    grid.horizontalHeader()->setFont(titleFont);
    grid.setDataSource(&source);
    query.Open();

    const QStringList titles{QStringLiteral("姓名"), QStringLiteral("删除标记"),
                             QStringLiteral("WWW")};
    QCOMPARE(grid.model()->columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(grid.model()->headerData(c, Qt::Horizontal).toString(), titles.at(c));
        QCOMPARE(grid.columnWidth(c), widths.at(c));
    }
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("张三"));
}

void TestDBGrid::leavingNewRow_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rowsInFile");

    QTest::newRow("cancelled, untouched") << "Cancel"
                                          << "" << 2;
    QTest::newRow("cancelled, typed") << "Cancel"
                                      << "赵六" << 2;
    QTest::newRow("moved away, untouched") << "First"
                                           << "" << 2;
    QTest::newRow("moved away, typed") << "First"
                                       << "赵六" << 3;
}

// The grid shows a new row as its current row. When the row goes away
// (cancelled, or dropped by a move), the grid's own following of the removal
// must not start a second move or cancel of its own.
void TestDBGrid::leavingNewRow()
{
    QFETCH(QString, leave);
    QFETCH(QString, typed);
    QFETCH(int, rowsInFile);

    const testsupport::TempCardFile file(
        {card({{"Name", "张三"}, {"Del", "否"}}), card({{"Name", "李四"}, {"Del", "否"}})});
    dataset::Connection connection;
    connection.ConnectionString = store::connectionString(file.path());
    dataset::Query query(QStringLiteral("ADOQuery1"), &connection);
    query.SQL->Add(store::baseStatement);
    store::declareCardFields(query);
    widgets::DataSource source(QStringLiteral("DataSource1"), &query, nullptr);
    widgets::DBGrid grid;
    // The model keeps Qt's rules through the load, the new row and its end.
    QAbstractItemModelTester tester(grid.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setDataSource(&source);
    query.Open();
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    query.Append();
    QCOMPARE(grid.currentIndex().row(), 2);
    if (!typed.isEmpty())
        query.FieldByName(QStringLiteral("Name"))->SetAsString(typed);
    if (leave == QLatin1String("Cancel"))
        query.Cancel();
    else
        query.First();

    QCOMPARE(query.state(), dataset::Query::State::Browse);
    QCOMPARE(query.rowCount(), rowsInFile);
    QCOMPARE(grid.model()->rowCount(), rowsInFile);
    QCOMPARE(grid.currentIndex().row(), query.currentRow());
    QCOMPARE(testsupport::rows(file.path(), QStringLiteral("select count(*) from Dept")),
             (QList<QStringList>{{QString::number(rowsInFile)}}));
}

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
