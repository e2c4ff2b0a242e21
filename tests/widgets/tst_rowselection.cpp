// The selected rows of a grid as ranges: selecting, taking out, and rows
// inserted and removed under the selection.

#include "RowSelection.h"

#include <QtTest>

using widgets::RowSelection;

namespace {

// Each step: "only N", "range A B", "add A B", "toggle N", "insert N",
// "remove N".
RowSelection after(const QStringList &steps)
{
    RowSelection selection;
    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        const QString what = parts.at(0);
        const int a = parts.at(1).toInt();
        const int b = parts.value(2).toInt();
        if (what == QLatin1String("only"))
            selection.setOnly(a);
        else if (what == QLatin1String("range"))
            selection.setRange(a, b);
        else if (what == QLatin1String("add"))
            selection.addRange(a, b);
        else if (what == QLatin1String("toggle"))
            selection.toggle(a);
        else if (what == QLatin1String("insert"))
            selection.rowInserted(a);
        else
            selection.rowRemoved(a);
    }
    return selection;
}

} // namespace

class TestRowSelection : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

void TestRowSelection::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<std::vector<int>>("rows");

    QTest::newRow("one") << QStringList{"only 3"} << std::vector<int>{3};
    QTest::newRow("none for no row") << QStringList{"only -1"} << std::vector<int>{};
    QTest::newRow("range either way") << QStringList{"range 5 2"} << std::vector<int>{2, 3, 4, 5};
    QTest::newRow("ranges that touch merge")
        << QStringList{"range 1 2", "add 3 4", "toggle 2"} << std::vector<int>{1, 3, 4};
    QTest::newRow("toggle in and out")
        << QStringList{"only 1", "toggle 4", "toggle 1"} << std::vector<int>{4};
    QTest::newRow("add over several ranges")
        << QStringList{"only 1", "toggle 5", "toggle 9", "add 4 6"}
        << std::vector<int>{1, 4, 5, 6, 9};
    QTest::newRow("insert inside a range")
        << QStringList{"range 2 4", "insert 3"} << std::vector<int>{2, 4, 5};
    QTest::newRow("insert above") << QStringList{"only 2", "insert 0"} << std::vector<int>{3};
    QTest::newRow("remove a selected row")
        << QStringList{"range 2 4", "toggle 7", "remove 3"} << std::vector<int>{2, 3, 6};
    QTest::newRow("remove between ranges joins them")
        << QStringList{"only 1", "toggle 3", "remove 2"} << std::vector<int>{1, 2};
}

void TestRowSelection::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(std::vector<int>, rows);
    const RowSelection selection = after(steps);
    QCOMPARE(selection.rows(), rows);
    QCOMPARE(selection.count(), int(rows.size()));
    for (int row = -1; row < 12; ++row)
        QCOMPARE(selection.contains(row), std::find(rows.begin(), rows.end(), row) != rows.end());
}

QTEST_GUILESS_MAIN(TestRowSelection)
#include "tst_rowselection.moc"
