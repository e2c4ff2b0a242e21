// The find box over the card grid and the sort by a column title: what they
// list, the count, the current card, and how reloads, edits and deletions
// treat them.

#include "Application.h"
#include "CardListOrder.h"
#include "CardStore.h"
#include "GuiSupport.h"
#include "Query.h"
#include "QuickFindBox.h"
#include "StopOnFailure.h"
#include "TestSupport.h"
#include "TfrmMain.h"
#include "TfrmMainInternals.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

using guisupport::commitText;
using guisupport::listedNames;
using guisupport::typeText;
using testsupport::card;
using widgets::Application;
using widgets::MessageBoxContent;

namespace {

testsupport::Card person(const char *name, const char *company, const char *phone, const char *city)
{
    return card({{"Name", QString::fromUtf8(name)},
                 {"Dept", QString::fromUtf8(company)},
                 {"JPhone", QString::fromUtf8(phone)},
                 {"JAddress", QStringLiteral("某路1号")},
                 {"City", QString::fromUtf8(city)},
                 {"Del", QStringLiteral("否")}});
}

// In the order they are loaded.
std::vector<testsupport::Card> cards()
{
    return {person("王建国", "北京澄岚软件有限公司", "010-6275 1234", "北京"),
            person("单于南", "呼和浩特乳业公司", "0471-555 0101", "呼和浩特"),
            person("朴正浩", "延边歌舞团", "0433-222 3333", ""),
            person("覃海燕", "南宁糖业公司", "0771-333 4444", "南宁"),
            person("澹台明月", "成都锦江宾馆", "028-8888 6666", "成都"),
            person("阚卫东", "合肥电子厂", "0551-666 7777", "合肥"),
            person("Bob", "Acme", "020-1111 2222", "guangzhou"),
            person("安娜", "北京外语学院", "010-8888 1111", "Beijing"),
            person("鄧小紅", "臺灣資訊公司", "02-2222 3333", "臺北")};
}

// Pinyin order, written out by hand: 安 an, 单于 chanyu, 阚 kan, 朴 piao, 覃
// qin, 澹台 tantai, 王 wang, 邓 deng (鄧) between chanyu and kan; Latin after
// Chinese.
const QStringList byName{"安娜",   "单于南",   "鄧小紅", "阚卫东", "朴正浩",
                         "覃海燕", "澹台明月", "王建国", "Bob"};
const QStringList loaded{"王建国", "单于南", "朴正浩", "覃海燕", "澹台明月",
                         "阚卫东", "Bob",    "安娜",   "鄧小紅"};

const MessageBoxContent refusal{QStringLiteral("快速查找"), store::cardBeingEditedMessage,
                                QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};

QString currentName(const TfrmMain &w)
{
    return w.cardQuery().FieldByName(QStringLiteral("Name"))->AsString();
}

int column(const TfrmMain &w, const QString &caption)
{
    const widgets::DBGridModel *model = w.DBGrid1->gridModel();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldAt(c)->DisplayLabel() == caption)
            return c;
    return -1;
}

void clickTitle(TfrmMain &w, const QString &caption)
{
    QHeaderView *titles = w.DBGrid1->horizontalHeader();
    const int section = column(w, caption);
    QVERIFY(section >= 0);
    const int x = titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2;
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
}

class Fixture : public guisupport::MainWindowFixture
{
public:
    Fixture() : MainWindowFixture(cards()) {}
    TfrmMain &w() { return *window; }
    QuickFindBox *box() { return window->listOrder()->findBox(); }
};

} // namespace

class TestQuickFind : public guisupport::WindowTest
{
    Q_OBJECT

private slots:
    void narrowsAsYouType_data();
    void narrowsAsYouType();
    void newestTextWins();
    void enterFocusesTheFirstCardFound();
    void closingRestoresTheList_data();
    void closingRestoresTheList();
    void refusedWhileACardIsEdited();
    void reloadAndDeletionCloseTheBox();
    void titleClicksCycleTheSort();
    void sortKeepsTheCurrentCard();
    void reloadKeepsTheSort();
    void findWorksOnTheSortedList();
    void typedWhileSortingIsFoundInTheNewOrder();
    void addedCardStaysListed();
    void cardAddedWhileFindingKeepsTheList();
};

// Each step of the text, typed or committed by an input method, lists the
// cards it matches in the list's order and shows their number in the box and
// in the count panel.
void TestQuickFind::narrowsAsYouType_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("pinyin initials, typed")
        << QStringList{"w", "wj", "wjg"} << false << QStringList{"王建国"};
    QTest::newRow("surname override 朴 piao")
        << QStringList{"piao"} << false << QStringList{"朴正浩"};
    QTest::newRow("two-character surname 单于")
        << QStringList{"chanyu"} << false << QStringList{"单于南"};
    QTest::newRow("Chinese, committed")
        << QStringList{"北京"} << true << QStringList{"王建国", "安娜"};
    QTest::newRow("two terms, committed") << QStringList{"北京 an"} << true << QStringList{"安娜"};
    QTest::newRow("traditional and simplified")
        << QStringList{"台湾"} << true << QStringList{"鄧小紅"};
    QTest::newRow("phone digits without separators")
        << QStringList{"62751234"} << false << QStringList{"王建国"};
    QTest::newRow("Latin, other case")
        << QStringList{"BEIJING"} << false << QStringList{"王建国", "安娜"};
    QTest::newRow("nothing matches") << QStringList{"xyzzy"} << false << QStringList{};
}

void TestQuickFind::narrowsAsYouType()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, committed);
    QFETCH(QStringList, found);

    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.box()->isVisible());
    QCOMPARE(QApplication::focusWidget(), f.box()->EditFind);
    QCOMPARE(f.box()->accessibleName(), QStringLiteral("快速查找"));
    QString typed;
    for (const QString &step : steps) {
        const QString more = step.mid(typed.size());
        if (committed)
            STOP_ON_FAILURE(commitText(more));
        else
            STOP_ON_FAILURE(typeText(more));
        typed = step;
    }
    QCOMPARE(f.box()->EditFind->text(), steps.last());
    QTRY_COMPARE(listedNames(w.cardQuery()), found);
    QCOMPARE(w.StatusBar1->panelText(6), QString::number(found.size()));
    QCOMPARE(f.box()->LabFound->text(), QString::number(found.size()));
}

// Texts asked for faster than they are found end with the last one listed.
void TestQuickFind::newestTextWins()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    w.listOrder()->OpenFind();
    QSignalSpy shown(w.listOrder(), &CardListOrder::foundShown);
    for (const char *text : {"b", "be", "bei", "beij", "beijing", "bob"})
        f.box()->EditFind->setText(QString::fromLatin1(text));
    QTRY_VERIFY(!shown.isEmpty() && shown.last().value(0).toString() == QLatin1String("bob"));
    for (const QList<QVariant> &result : shown)
        QVERIFY(result.value(0).toString() != QLatin1String("b"));
    QCOMPARE(listedNames(w.cardQuery()), QStringList{"Bob"});
}

void TestQuickFind::enterFocusesTheFirstCardFound()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    TfrmMainInternals::query(w).Last();
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    STOP_ON_FAILURE(commitText(QStringLiteral("北京")));
    QTest::keyClick(f.box()->EditFind, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), w.DBGrid1);
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"王建国", "安娜"}));
    QCOMPARE(w.cardQuery().currentRow(), 0);
    QCOMPARE(currentName(w), QStringLiteral("王建国"));
    QVERIFY(f.box()->isVisible());
}

// Escape or the close button lists every card again with its count; the card
// current among those found stays current, or with none found the one that
// was current before.
void TestQuickFind::closingRestoresTheList_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("current");
    QTest::newRow("Escape, a card found")
        << true << QStringLiteral("qhy") << QStringLiteral("覃海燕");
    QTest::newRow("close button, a card found")
        << false << QStringLiteral("kwd") << QStringLiteral("阚卫东");
    QTest::newRow("Escape, nothing found")
        << true << QStringLiteral("xyzzy") << QStringLiteral("Bob");
}

void TestQuickFind::closingRestoresTheList()
{
    QFETCH(bool, escape);
    QFETCH(QString, text);
    QFETCH(QString, current);

    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    TfrmMainInternals::query(w).MoveTo(loaded.indexOf(QStringLiteral("Bob")));
    w.listOrder()->OpenFind();
    STOP_ON_FAILURE(typeText(text));
    QCOMPARE(f.box()->EditFind->text(), text);
    QTRY_COMPARE(f.box()->LabFound->text(), QString::number(current == "Bob" ? 0 : 1));
    if (escape)
        QTest::keyClick(f.box()->EditFind, Qt::Key_Escape);
    else
        f.box()->ButClose->click();
    QVERIFY(!f.box()->isVisible());
    QCOMPARE(listedNames(w.cardQuery()), loaded);
    QCOMPARE(w.StatusBar1->panelText(6), QString::number(loaded.size()));
    QCOMPARE(currentName(w), current);
}

// While a card is being modified, Ctrl+F and a title click refuse with the
// query window's message; 修改 on a found card closes the box first.
void TestQuickFind::refusedWhileACardIsEdited()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    w.listOrder()->OpenFind();
    STOP_ON_FAILURE(typeText(QStringLiteral("mingyue")));
    QTRY_COMPARE(listedNames(w.cardQuery()), QStringList{"澹台明月"});
    w.ButMed->click();
    QVERIFY(!f.box()->isVisible());
    QCOMPARE(listedNames(w.cardQuery()), loaded);
    QCOMPARE(currentName(w), QStringLiteral("澹台明月"));
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Edit);

    Application::instance().expectBox(refusal, QMessageBox::Ok);
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!f.box()->isVisible());
    // A title clicked meanwhile refuses too, and shows no sort.
    Application::instance().expectBox({QStringLiteral("排序"), store::cardBeingEditedMessage,
                                       QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    clickTitle(w, QStringLiteral("姓名"));
    QCOMPARE(listedNames(w.cardQuery()), loaded);
    QVERIFY(!w.DBGrid1->horizontalHeader()->isSortIndicatorShown());
    w.ButCan->click();
}

// A search from the query window, and a deletion, close the box before they
// load the list again.
void TestQuickFind::reloadAndDeletionCloseTheBox()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    w.listOrder()->OpenFind();
    STOP_ON_FAILURE(typeText(QStringLiteral("tantai")));
    QTRY_COMPARE(listedNames(w.cardQuery()), QStringList{"澹台明月"});
    Application::instance().expectBox({QStringLiteral("删除名片"), QStringLiteral("确认要删除吗?"),
                                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No},
                                      QMessageBox::Yes);
    Application::instance().expectBox({QStringLiteral("删除成功提示"), QStringLiteral("删除成功!"),
                                       QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    w.ButDel->click();
    QVERIFY(!f.box()->isVisible());
    QStringList left = loaded;
    left.removeAll(QStringLiteral("澹台明月"));
    QCOMPARE(listedNames(w.cardQuery()), left);
    QCOMPARE(w.StatusBar1->panelText(6), QString::number(left.size()));

    w.listOrder()->OpenFind();
    STOP_ON_FAILURE(typeText(QStringLiteral("wjg")));
    QTRY_COMPARE(listedNames(w.cardQuery()), QStringList{"王建国"});
    w.listCards(store::baseStatement + QStringLiteral(" and City like '%北京%' order by City"));
    QVERIFY(!f.box()->isVisible());
    QCOMPARE(listedNames(w.cardQuery()), QStringList{"王建国"});
}

// Ascending, descending, then the order the list was loaded in, with the
// title's indicator; empty values last both ways, Latin without regard to
// case.
void TestQuickFind::titleClicksCycleTheSort()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    QHeaderView *titles = w.DBGrid1->horizontalHeader();
    const QString name = QStringLiteral("姓名");

    clickTitle(w, name);
    QCOMPARE(listedNames(w.cardQuery()), byName);
    QVERIFY(titles->isSortIndicatorShown());
    QCOMPARE(titles->sortIndicatorSection(), column(w, name));
    QCOMPARE(titles->sortIndicatorOrder(), Qt::AscendingOrder);

    clickTitle(w, name);
    QStringList descending = byName;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(listedNames(w.cardQuery()), descending);
    QCOMPARE(titles->sortIndicatorOrder(), Qt::DescendingOrder);

    clickTitle(w, name);
    QCOMPARE(listedNames(w.cardQuery()), loaded);
    QVERIFY(!titles->isSortIndicatorShown());

    // 城市: 北京 bei, 成都 cheng, 合肥 he, 呼和浩特 hu, 南宁 nan, 臺北 tai, then
    // Beijing and guangzhou; the empty city of 朴正浩 last either way.
    clickTitle(w, QStringLiteral("城市"));
    const QStringList byCity{"王建国", "澹台明月", "阚卫东", "单于南", "覃海燕",
                             "鄧小紅", "安娜",     "Bob",    "朴正浩"};
    QCOMPARE(listedNames(w.cardQuery()), byCity);
    clickTitle(w, QStringLiteral("城市"));
    const QStringList byCityDown{"Bob",    "安娜",     "鄧小紅", "覃海燕", "单于南",
                                 "阚卫东", "澹台明月", "王建国", "朴正浩"};
    QCOMPARE(listedNames(w.cardQuery()), byCityDown);
    QCOMPARE(w.StatusBar1->panelText(6), QString::number(loaded.size()));
}

void TestQuickFind::sortKeepsTheCurrentCard()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    TfrmMainInternals::query(w).MoveTo(loaded.indexOf(QStringLiteral("覃海燕")));
    for (int click = 0; click < 3; ++click) {
        clickTitle(w, QStringLiteral("姓名"));
        QCOMPARE(currentName(w), QStringLiteral("覃海燕"));
        QCOMPARE(w.DBGrid1->currentIndex().row(),
                 w.DBGrid1->gridModel()->windowRow(w.cardQuery().currentRow()));
        QCOMPARE(w.DBEName->text(), QStringLiteral("覃海燕"));
    }
}

// A search, all cards or a deletion loads the list again in the chosen
// order; with no title clicked the statement's own order holds.
void TestQuickFind::reloadKeepsTheSort()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    w.listCards(store::baseStatement +
                QStringLiteral(" and Dept like '%公司%' order by Dept desc"));
    const QStringList byStatement{"鄧小紅", "单于南", "覃海燕", "王建国"};
    QCOMPARE(listedNames(w.cardQuery()), byStatement);

    clickTitle(w, QStringLiteral("姓名"));
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"单于南", "鄧小紅", "覃海燕", "王建国"}));
    w.listCards(store::baseStatement);
    QTRY_COMPARE(listedNames(w.cardQuery()), byName);
    QCOMPARE(w.cardQuery().currentRow(), 0);
    QCOMPARE(w.StatusBar1->panelText(6), QString::number(byName.size()));
}

void TestQuickFind::findWorksOnTheSortedList()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    clickTitle(w, QStringLiteral("姓名"));
    clickTitle(w, QStringLiteral("姓名"));
    w.listOrder()->OpenFind();
    STOP_ON_FAILURE(commitText(QStringLiteral("公司")));
    const QStringList down{"王建国", "覃海燕", "鄧小紅", "单于南"};
    QTRY_COMPARE(listedNames(w.cardQuery()), down);
    // A title clicked while the box shows sorts the cards found.
    clickTitle(w, QStringLiteral("姓名"));
    QTRY_COMPARE(listedNames(w.cardQuery()), (QStringList{"王建国", "单于南", "覃海燕", "鄧小紅"}));
    QTest::keyClick(f.box()->EditFind, Qt::Key_Escape);
    QCOMPARE(listedNames(w.cardQuery()), loaded);
}

// Text that comes while a title click's sort runs (an input method's commit
// arrives during the sort's event loop) is found once the sort is done, in
// its order; no find of the old order shows meanwhile.
void TestQuickFind::typedWhileSortingIsFoundInTheNewOrder()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    w.listOrder()->OpenFind();
    bool typed = false;
    bool shownWhileSorting = false;
    // The first sort sets up the collation: the timer fires while it runs.
    QTimer::singleShot(0, &w, [&] {
        QSignalSpy shown(w.listOrder(), &CardListOrder::foundShown);
        f.box()->EditFind->setText(QStringLiteral("公司"));
        typed = true;
        shownWhileSorting = shown.wait(500);
    });
    w.listOrder()->SortByColumn(column(w, QStringLiteral("姓名")));
    QVERIFY(typed);
    QVERIFY(!shownWhileSorting);
    QTRY_COMPARE(listedNames(w.cardQuery()), (QStringList{"单于南", "鄧小紅", "覃海燕", "王建国"}));
    QCOMPARE(f.box()->LabFound->text(), QStringLiteral("4"));
}

// A card added to a sorted list is listed last, and stays listed after a
// find.
void TestQuickFind::addedCardStaysListed()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    clickTitle(w, QStringLiteral("姓名"));
    w.ButNew->click();
    for (const auto &[edit, text] : {std::pair{w.DBEName, "艾青"},
                                     {w.DBEDept, "诗刊社"},
                                     {w.DBEJPhone, "010-12345678"},
                                     {w.DBEJAddress, "某路2号"}}) {
        edit->setFocus();
        STOP_ON_FAILURE(commitText(QString::fromUtf8(text)));
    }
    w.ButSaveNew->click();
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(listedNames(w.cardQuery()), byName + QStringList{"艾青"});
    w.listOrder()->OpenFind();
    STOP_ON_FAILURE(typeText(QStringLiteral("aiq")));
    QTRY_COMPARE(listedNames(w.cardQuery()), QStringList{"艾青"});
    QTest::keyClick(f.box()->EditFind, Qt::Key_Escape);
    QCOMPARE(listedNames(w.cardQuery()), byName + QStringList{"艾青"});
    QCOMPARE(currentName(w), QStringLiteral("艾青"));
}

// A card added while the box lists the cards found is listed with all the
// others, last, once the box closes.
void TestQuickFind::cardAddedWhileFindingKeepsTheList()
{
    Fixture f;
    TfrmMain &w = f.w();
    QVERIFY(f.show());
    clickTitle(w, QStringLiteral("姓名"));
    w.listOrder()->OpenFind();
    f.box()->EditFind->setText(QStringLiteral("公司"));
    QTRY_COMPARE(f.box()->LabFound->text(), QStringLiteral("4"));
    TfrmMainInternals::query(w).Append();
    w.cardQuery().FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("艾青"));
    TfrmMainInternals::query(w).Post();
    QTest::keyClick(f.box()->EditFind, Qt::Key_Escape);
    QCOMPARE(listedNames(w.cardQuery()), byName + QStringList{"艾青"});
}

QTEST_MAIN(TestQuickFind)
#include "tst_quickfind.moc"
