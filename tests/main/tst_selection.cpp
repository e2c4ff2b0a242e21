// Selecting many cards in the main window's grid: each way of selecting, the
// plain click and arrow key that select the current card alone as before, and
// the selection as the window tells it (CardWindow).

#include "CardKeysMime.h"
#include "DBGrid.h"
#include "GuiSupport.h"
#include "Query.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using guisupport::MainWindowFixture;

namespace {

std::vector<testsupport::Card> fiveCards()
{
    std::vector<testsupport::Card> cards;
    for (const char *name : {"张三", "李四", "王五", "赵六", "钱七"})
        cards.push_back(testsupport::card({{"Name", QString::fromUtf8(name)},
                                           {"Dept", "东方贸易"},
                                           {"JPhone", "010-1"},
                                           {"JAddress", "北京"},
                                           {"Del", "否"}}));
    return cards;
}

// One step of the user's in the grid: "click N", "ctrl N", "shift N",
// "ctrl+shift N" (a click on row N with those keys held), or a key: "down",
// "up", "shift+down", "shift+up", "ctrl+a".
void act(widgets::DBGrid *grid, const QString &step)
{
    const QStringList parts = step.split(QLatin1Char(' '));
    const QString what = parts.constFirst();
    if (parts.size() == 2) {
        const int row = parts.at(1).toInt();
        Qt::KeyboardModifiers modifiers;
        if (what.contains(QLatin1String("ctrl")))
            modifiers |= Qt::ControlModifier;
        if (what.contains(QLatin1String("shift")))
            modifiers |= Qt::ShiftModifier;
        const QRect cell = grid->visualRect(grid->gridModel()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
        return;
    }
    const Qt::KeyboardModifiers modifiers =
        (what.startsWith(QLatin1String("shift+")) ? Qt::ShiftModifier : Qt::NoModifier) |
        (what.startsWith(QLatin1String("ctrl+")) ? Qt::ControlModifier : Qt::NoModifier);
    const QString key = what.section(QLatin1Char('+'), -1);
    const Qt::Key code = key == QLatin1String("down") ? Qt::Key_Down
                         : key == QLatin1String("up") ? Qt::Key_Up
                                                      : Qt::Key_A;
    QTest::keyClick(grid, code, modifiers);
}

// The rows the grid shows selected, whole or as the current cell alone.
QString shownSelected(widgets::DBGrid *grid)
{
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    QStringList rows;
    for (int row = 0; row < grid->gridModel()->rowCount(); ++row) {
        const auto cells =
            std::count_if(selected.cbegin(), selected.cend(),
                          [row](const QModelIndex &index) { return index.row() == row; });
        if (cells == grid->gridModel()->columnCount())
            rows.append(QStringLiteral("%1 whole").arg(row));
        else if (cells > 0)
            rows.append(QStringLiteral("%1 cell").arg(row));
    }
    return rows.join(QStringLiteral(", "));
}

} // namespace

class TestSelection : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override { m_fixture.reset(); }

private slots:
    void waysOfSelecting_data();
    void waysOfSelecting();
    void selectionFollowsTheList();
    void selectedCardsAreDragged();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestSelection::initFixture()
{
    m_fixture = std::make_unique<MainWindowFixture>(fiveCards());
    QVERIFY(m_fixture->show());
}

void TestSelection::waysOfSelecting_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<std::vector<qint64>>("selected"); // keys, in list order
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("shown");

    // A plain click and an arrow key select the current card alone, shown as
    // the current cell, as they always have.
    QTest::newRow("plain click") << QStringList{"click 2"} << std::vector<qint64>{3} << 2
                                 << "2 cell";
    QTest::newRow("arrow key") << QStringList{"down"} << std::vector<qint64>{2} << 1 << "1 cell";
    QTest::newRow("ctrl+click adds")
        << QStringList{"ctrl 2", "ctrl 4"} << std::vector<qint64>{1, 3, 5} << 4
        << "0 whole, 2 whole, 4 whole";
    QTest::newRow("ctrl+click takes out")
        << QStringList{"ctrl 2", "ctrl 0"} << std::vector<qint64>{3} << 0 << "2 whole";
    QTest::newRow("shift+click from the anchor")
        << QStringList{"click 1", "shift 3"} << std::vector<qint64>{2, 3, 4} << 3
        << "1 whole, 2 whole, 3 whole";
    QTest::newRow("shift+click again from the same anchor")
        << QStringList{"click 2", "shift 4", "shift 0"} << std::vector<qint64>{1, 2, 3} << 0
        << "0 whole, 1 whole, 2 whole";
    QTest::newRow("ctrl+shift+click adds a range")
        << QStringList{"ctrl 4", "ctrl+shift 2"} << std::vector<qint64>{1, 3, 4, 5} << 2
        << "0 whole, 2 whole, 3 whole, 4 whole";
    QTest::newRow("shift+arrows") << QStringList{"shift+down", "shift+down"}
                                  << std::vector<qint64>{1, 2, 3} << 2
                                  << "0 whole, 1 whole, 2 whole";
    QTest::newRow("shift+arrows back to the anchor")
        << QStringList{"shift+down", "shift+up"} << std::vector<qint64>{1} << 0 << "0 cell";
    QTest::newRow("ctrl+a") << QStringList{"click 1", "ctrl+a"}
                            << std::vector<qint64>{1, 2, 3, 4, 5} << 1
                            << "0 whole, 1 whole, 2 whole, 3 whole, 4 whole";
    QTest::newRow("plain click after several")
        << QStringList{"ctrl+a", "click 3"} << std::vector<qint64>{4} << 3 << "3 cell";
    QTest::newRow("arrow key after several")
        << QStringList{"ctrl 2", "down"} << std::vector<qint64>{4} << 3 << "3 cell";
}

void TestSelection::waysOfSelecting()
{
    QFETCH(QStringList, steps);
    QFETCH(std::vector<qint64>, selected);
    QFETCH(int, current);
    QFETCH(QString, shown);
    TfrmMain &w = *m_fixture->window;
    QSignalSpy changes(&w, &CardWindow::selectionChanged);
    for (const QString &step : steps)
        act(w.DBGrid1, step);

    QCOMPARE(w.selectedCardIds(), selected);
    QCOMPARE(w.selectedCount(), int(selected.size()));
    QVERIFY(!changes.isEmpty());
    // The fields show the current card.
    QCOMPARE(w.cardQuery().currentRow(), current);
    QCOMPARE(w.DBEName->text(), guisupport::listedNames(w.cardQuery()).at(current));
    QCOMPARE(shownSelected(w.DBGrid1), shown);
}

// Cards taken off the list (marked deleted) leave it with the card at the
// current one's place current and selected alone, as a load does.
void TestSelection::selectionFollowsTheList()
{
    TfrmMain &w = *m_fixture->window;
    act(w.DBGrid1, QStringLiteral("ctrl 1"));
    act(w.DBGrid1, QStringLiteral("ctrl 3"));
    act(w.DBGrid1, QStringLiteral("ctrl 4"));
    QCOMPARE(w.selectedCardIds(), (std::vector<qint64>{1, 2, 4, 5}));
    w.removeListedCards({2, 5});
    QCOMPARE(guisupport::listedNames(w.cardQuery()), (QStringList{"张三", "王五", "赵六"}));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("3"));
    QCOMPARE(w.selectedCardIds(), std::vector<qint64>{4});
    QCOMPARE(w.DBEName->text(), QStringLiteral("赵六"));
    w.reloadCards();
    QCOMPARE(w.selectedCardIds(), std::vector<qint64>{1});
}

// A press on a selected row and a move drag the selected cards' keys.
void TestSelection::selectedCardsAreDragged()
{
    TfrmMain &w = *m_fixture->window;
    act(w.DBGrid1, QStringLiteral("ctrl 2"));
    QVERIFY(w.DBGrid1->DragRows);
    std::unique_ptr<QMimeData> data(w.DBGrid1->DragRows());
    QCOMPARE(cardKeysFromMime(data.get(), m_fixture->path()).value_or(std::vector<qint64>()),
             (std::vector<qint64>{1, 3}));
    QVERIFY(!cardKeysFromMime(data.get(), QStringLiteral("/other/crm.mdb")));
}

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
