// Where each key of the grid leads from a cell: one row of the table per key,
// from the middle of the list and at its edges.

#include "GridKeys.h"

#include <QTest>

using widgets::GridCell;
using widgets::GridKey;

Q_DECLARE_METATYPE(GridKey)

class TestGridKeys : public QObject
{
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
};

void TestGridKeys::keys_data()
{
    QTest::addColumn<GridKey>("key");
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // A list of 300 rows in 14 columns, ten rows a page, as the main window
    // shows a long card list.
    const auto add = [](const char *name, GridKey key, bool control, int fromRow, int fromColumn,
                        int row, int column, int rows = 300, int columns = 14) {
        QTest::newRow(name) << key << control << rows << columns << fromRow << fromColumn << row
                            << column;
    };
    add("Up", GridKey::Up, false, 150, 3, 149, 3);
    add("Up on the first row", GridKey::Up, false, 0, 3, 0, 3);
    add("Down", GridKey::Down, false, 150, 3, 151, 3);
    add("Down on the last row", GridKey::Down, false, 299, 3, 299, 3);
    add("PageUp", GridKey::PageUp, false, 150, 3, 140, 3);
    add("PageUp near the start", GridKey::PageUp, false, 5, 3, 0, 3);
    add("PageDown", GridKey::PageDown, false, 150, 3, 160, 3);
    add("PageDown near the end", GridKey::PageDown, false, 295, 3, 299, 3);
    add("PageDown in a list shorter than a page", GridKey::PageDown, false, 1, 3, 4, 3, 5);
    add("Home", GridKey::Home, false, 150, 3, 150, 0);
    add("End", GridKey::End, false, 150, 3, 150, 13);
    add("Ctrl+Home", GridKey::Home, true, 150, 3, 0, 0);
    add("Ctrl+End", GridKey::End, true, 150, 3, 299, 13);
    add("Left", GridKey::Left, false, 150, 3, 150, 2);
    add("Left in the first column", GridKey::Left, false, 150, 0, 150, 0);
    add("Right", GridKey::Right, false, 150, 3, 150, 4);
    add("Right in the last column", GridKey::Right, false, 150, 13, 150, 13);
    add("Tab", GridKey::Tab, false, 150, 3, 150, 4);
    add("Tab at the end of a row", GridKey::Tab, false, 150, 13, 151, 0);
    add("Tab at the last cell", GridKey::Tab, false, 299, 13, 0, 0);
    add("Tab in one column", GridKey::Tab, false, 150, 0, 151, 0, 300, 1);
    add("Tab at the last cell of one row", GridKey::Tab, false, 0, 13, 0, 0, 1);
    add("Shift+Tab", GridKey::BackTab, false, 150, 3, 150, 2);
    add("Shift+Tab at the start of a row", GridKey::BackTab, false, 150, 0, 149, 13);
    add("Shift+Tab at the first cell", GridKey::BackTab, false, 0, 0, 299, 13);
    // Ctrl changes only Home and End.
    add("Ctrl+Up", GridKey::Up, true, 150, 3, 149, 3);
    add("Ctrl+Down", GridKey::Down, true, 150, 3, 151, 3);
    add("Ctrl+PageUp", GridKey::PageUp, true, 150, 3, 140, 3);
    add("Ctrl+PageDown", GridKey::PageDown, true, 150, 3, 160, 3);
    add("Ctrl+Left", GridKey::Left, true, 150, 3, 150, 2);
    add("Ctrl+Right", GridKey::Right, true, 150, 3, 150, 4);
}

void TestGridKeys::keys()
{
    QFETCH(GridKey, key);
    QFETCH(bool, control);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, fromRow);
    QFETCH(int, fromColumn);
    QFETCH(int, row);
    QFETCH(int, column);

    const GridCell to =
        widgets::gridKeyMove(key, control, {fromRow, fromColumn}, rows, columns, 10);

    QCOMPARE(to.row, row);
    QCOMPARE(to.column, column);
}

QTEST_GUILESS_MAIN(TestGridKeys)
#include "tst_gridkeys.moc"
