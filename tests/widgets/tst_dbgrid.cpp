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
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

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
    void titleHeightFollowsFont();
    void leavingNewRow_data();
    void leavingNewRow();
    void windowShowsPageOnly();
    void keysMoveWindow_data();
    void keysMoveWindow();
    void scrollingKeepsCurrentRow();
    void appendAndCancelAtEnd();
    void reloadKeepsWindowInList();

private:
    // A grid showing exactly ten full rows and part of an eleventh over a
    // list of 300 cards named 名片0 to 名片299, watched by a model tester.
    struct LongList
    {
        testsupport::TempCardFile file;
        dataset::Connection connection;
        std::unique_ptr<dataset::Query> query;
        std::unique_ptr<widgets::DataSource> source;
        std::unique_ptr<widgets::DBGrid> grid;
        std::unique_ptr<QAbstractItemModelTester> tester;
    };
    static constexpr int listRows = 300;
    static constexpr int shownRows = 10;
    static std::unique_ptr<LongList> openLongList();
    static QString headerOf(const widgets::DBGrid &grid, int windowRow)
    {
        return grid.model()->headerData(windowRow, Qt::Vertical).toString();
    }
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

// The title row is as tall as Qt's own header would make it for the titles,
// also when its font changes once the grid shows its rows.
void TestDBGrid::titleHeightFollowsFont()
{
    const auto list = openLongList();
    QVERIFY(list);
    QHeaderView *titles = list->grid->horizontalHeader();
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(list->grid->model());
    QList<int> heights;
    for (const int points : {8, 24}) {
        const QFont font(QStringLiteral("Arial"), points);
        titles->setFont(font);
        plain.setFont(font);
        QCOMPARE(titles->sizeHint(), plain.sizeHint());
        heights.append(titles->sizeHint().height());
        list->query->MoveTo(listRows - 1);
    }
    QVERIFY(heights.at(1) > heights.at(0));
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

std::unique_ptr<TestDBGrid::LongList> TestDBGrid::openLongList()
{
    auto list = std::make_unique<LongList>();
    testsupport::exec(list->file.path(),
                      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                                     "FROM c WHERE i < %1) INSERT INTO Dept(Name, Del) "
                                     "SELECT '名片' || i, '否' FROM c")
                          .arg(listRows - 1));
    list->connection.ConnectionString = store::connectionString(list->file.path());
    list->query = std::make_unique<dataset::Query>(QStringLiteral("ADOQuery1"), &list->connection);
    list->query->SQL->Add(store::baseStatement);
    store::declareCardFields(*list->query);
    list->source = std::make_unique<widgets::DataSource>(QStringLiteral("DataSource1"),
                                                         list->query.get(), nullptr);
    list->grid = std::make_unique<widgets::DBGrid>();
    list->tester = std::make_unique<QAbstractItemModelTester>(
        list->grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list->grid->setDataSource(list->source.get());
    list->query->Open();
    widgets::DBGrid &grid = *list->grid;
    grid.resize(400, 300);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid))
        return nullptr;
    const int rowHeight = grid.verticalHeader()->defaultSectionSize();
    grid.resize(400,
                grid.height() - grid.viewport()->height() + shownRows * rowHeight + rowHeight / 2);
    QCoreApplication::processEvents();
    if (grid.viewport()->height() != shownRows * rowHeight + rowHeight / 2)
        return nullptr;
    return list;
}

// However long the list, the model holds the rows on the screen only, and the
// scroll bar spans the whole list.
void TestDBGrid::windowShowsPageOnly()
{
    const auto list = openLongList();
    QVERIFY(list);
    widgets::DBGrid &grid = *list->grid;
    const widgets::DBGridModel &model = *grid.gridModel();
    QCOMPARE(model.shownRows(), shownRows);
    QCOMPARE(model.rowCount(), shownRows + 1);
    QCOMPARE(headerOf(grid, 0), QStringLiteral("▶"));
    QVERIFY(grid.verticalScrollBar()->isVisible());
    QCOMPARE(grid.verticalScrollBar()->maximum(), listRows - shownRows);
    QCOMPARE(grid.verticalScrollBar()->value(), 0);

    QCoreApplication::processEvents();
    const long long before = model.cellsRead();
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(list->query->currentRow(), listRows - 1);
    QCOMPARE(model.top(), listRows - shownRows);
    QCOMPARE(grid.verticalScrollBar()->value(), listRows - shownRows);
    // The last row ends at the bottom edge; the row above the ten is cut by
    // the top edge.
    QCOMPARE(model.firstRow(), listRows - shownRows - 1);
    QCOMPARE(model.rowCount(), shownRows + 1);
    QCOMPARE(grid.currentIndex().row(), shownRows);
    QCOMPARE(model.index(shownRows, 0).data().toString(), QStringLiteral("名片299"));
    QCOMPARE(headerOf(grid, shownRows), QStringLiteral("▶"));
    QCOMPARE(grid.rowViewportPosition(shownRows) + grid.rowHeight(shownRows),
             grid.viewport()->height());
    QVERIFY(grid.rowViewportPosition(0) < 0);
    QVERIFY(grid.rowViewportPosition(0) + grid.rowHeight(0) > 0);
    QTRY_VERIFY(model.cellsRead() > before);
    QCoreApplication::processEvents();
    QVERIFY(model.cellsRead() - before <= (shownRows + 1) * model.columnCount());
}

void TestDBGrid::keysMoveWindow_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("top");

    // A page is the ten full rows. The grid has 14 columns.
    const int none = Qt::NoModifier, control = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const int last = 13;
    QTest::newRow("down inside") << 3 << 0 << int(Qt::Key_Down) << none << 4 << 0 << 0;
    QTest::newRow("down at the bottom") << 9 << 0 << int(Qt::Key_Down) << none << 10 << 0 << 1;
    QTest::newRow("up at the top") << 150 << 0 << int(Qt::Key_Up) << none << 149 << 0 << 141;
    QTest::newRow("page down") << 0 << 0 << int(Qt::Key_PageDown) << none << 10 << 0 << 1;
    QTest::newRow("page down at the end")
        << 295 << 0 << int(Qt::Key_PageDown) << none << 299 << 0 << 290;
    QTest::newRow("page up") << 150 << 0 << int(Qt::Key_PageUp) << none << 140 << 0 << 140;
    QTest::newRow("page up at the start") << 5 << 0 << int(Qt::Key_PageUp) << none << 0 << 0 << 0;
    QTest::newRow("first card") << 150 << 3 << int(Qt::Key_Home) << control << 0 << 0 << 0;
    QTest::newRow("last card") << 0 << 0 << int(Qt::Key_End) << control << 299 << last << 290;
    QTest::newRow("start of the row") << 150 << 3 << int(Qt::Key_Home) << none << 150 << 0 << 141;
    QTest::newRow("end of the row") << 150 << 0 << int(Qt::Key_End) << none << 150 << last << 141;
    QTest::newRow("tab to the next row") << 9 << last << int(Qt::Key_Tab) << none << 10 << 0 << 1;
    QTest::newRow("tab at the last cell") << 299 << last << int(Qt::Key_Tab) << none << 0 << 0 << 0;
    QTest::newRow("back tab at the first cell")
        << 0 << 0 << int(Qt::Key_Backtab) << shift << 299 << last << 290;
}

// The keys move the query over the whole list; the window follows the row
// they lead to, which is where the current cell and the mark go.
void TestDBGrid::keysMoveWindow()
{
    QFETCH(int, start);
    QFETCH(int, startColumn);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, top);

    const auto list = openLongList();
    QVERIFY(list);
    widgets::DBGrid &grid = *list->grid;
    list->query->MoveTo(start);
    if (start == 150)
        QCOMPARE(grid.gridModel()->top(), 141);
    grid.setCurrentIndex(grid.model()->index(grid.gridModel()->windowRow(start), startColumn));
    QTest::keyClick(&grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(list->query->currentRow(), row);
    QCOMPARE(grid.gridModel()->top(), top);
    QCOMPARE(grid.verticalScrollBar()->value(), top);
    const int shownAt = grid.gridModel()->windowRow(row);
    QCOMPARE(grid.currentIndex().row(), shownAt);
    QCOMPARE(grid.currentIndex().column(), column);
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    QCOMPARE(headerOf(grid, shownAt), QStringLiteral("▶"));
    QCOMPARE(grid.model()->index(shownAt, 0).data().toString(), QStringLiteral("名片%1").arg(row));
}

// The scroll bar and the wheel move the window and leave the query where it
// is; a click on a row moves the query there, a key brings its row back.
void TestDBGrid::scrollingKeepsCurrentRow()
{
    const auto list = openLongList();
    QVERIFY(list);
    widgets::DBGrid &grid = *list->grid;
    const widgets::DBGridModel &model = *grid.gridModel();
    list->query->MoveTo(5);

    grid.verticalScrollBar()->setValue(100);
    QCOMPARE(model.top(), 100);
    QCOMPARE(model.rowCount(), shownRows + 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("名片100"));
    QCOMPARE(list->query->currentRow(), 5);
    QVERIFY(!grid.currentIndex().isValid());
    for (int r = 0; r < model.rowCount(); ++r)
        QCOMPARE(headerOf(grid, r), QString());

    const QPoint inside = grid.viewport()->rect().center();
    QWheelEvent wheel(inside, grid.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
    QVERIFY(model.top() > 100);
    QCOMPARE(grid.verticalScrollBar()->value(), model.top());
    QCOMPARE(list->query->currentRow(), 5);

    const int top = model.top();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(model.index(2, 1)).center());
    QCOMPARE(list->query->currentRow(), top + 2);
    QCOMPARE(headerOf(grid, 2), QStringLiteral("▶"));
    QCOMPARE(model.top(), top);

    // The row cut by the bottom edge scrolls up into full view when clicked.
    const QRect cut = grid.visualRect(model.index(shownRows, 1));
    QVERIFY(cut.top() < grid.viewport()->height());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cut.topLeft() + QPoint(4, 2));
    QCOMPARE(list->query->currentRow(), top + shownRows);
    QCOMPARE(model.top(), top + 1);
    QCOMPARE(grid.currentIndex().row(), shownRows - 1);

    grid.verticalScrollBar()->setValue(0);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(list->query->currentRow(), top + shownRows + 1);
    QCOMPARE(model.top(), top + 2);
    QCOMPARE(grid.currentIndex().row(), shownRows - 1);
    QCOMPARE(headerOf(grid, shownRows - 1), QStringLiteral("▶"));
}

// A new row is added at the list's end: the window goes there and shows it as
// the current row; cancelled, it goes and the window follows the row that
// becomes current.
void TestDBGrid::appendAndCancelAtEnd()
{
    const auto list = openLongList();
    QVERIFY(list);
    widgets::DBGrid &grid = *list->grid;
    const widgets::DBGridModel &model = *grid.gridModel();
    for (int from : {0, listRows - 1}) {
        list->query->MoveTo(from);
        const int fromTop = model.top();
        list->query->Append();
        QCOMPARE(list->query->currentRow(), listRows);
        QCOMPARE(model.top(), listRows + 1 - shownRows);
        QCOMPARE(model.queryRow(grid.currentIndex().row()), listRows);
        QCOMPARE(headerOf(grid, model.windowRow(listRows)), QStringLiteral("*"));
        QCOMPARE(grid.verticalScrollBar()->maximum(), listRows + 1 - shownRows);

        list->query->Cancel();
        QCOMPARE(list->query->rowCount(), listRows);
        QCOMPARE(list->query->currentRow(), from);
        QCOMPARE(model.top(), fromTop);
        QCOMPARE(model.rowCount(), shownRows + 1);
        QCOMPARE(model.queryRow(grid.currentIndex().row()), from);
        QCOMPARE(headerOf(grid, model.windowRow(from)), QStringLiteral("▶"));
        QCOMPARE(grid.verticalScrollBar()->maximum(), listRows - shownRows);
    }
}

// A reload that shortens the list under a window far down it shows the new
// list from its first row, the scroll bar spanning the new length.
void TestDBGrid::reloadKeepsWindowInList()
{
    const auto list = openLongList();
    QVERIFY(list);
    widgets::DBGrid &grid = *list->grid;
    const widgets::DBGridModel &model = *grid.gridModel();
    list->query->MoveTo(250);
    testsupport::exec(list->file.path(), QStringLiteral("UPDATE Dept SET Del = '是' WHERE "
                                                        "Name >= '名片2' AND length(Name) = 5"));
    list->query->Close();
    list->query->Open();

    const int rows = list->query->rowCount();
    QCOMPARE(rows, listRows - 100);
    QCOMPARE(list->query->currentRow(), 0);
    QCOMPARE(model.top(), 0);
    QCOMPARE(model.rowCount(), shownRows + 1);
    QCOMPARE(grid.currentIndex().row(), 0);
    QCOMPARE(headerOf(grid, 0), QStringLiteral("▶"));
    QCOMPARE(grid.verticalScrollBar()->maximum(), rows - shownRows);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(model.index(model.windowRow(rows - 1), 0).data().toString(),
             QStringLiteral("名片199"));
}

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
