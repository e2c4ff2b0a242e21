// Deleting a card: the confirmation, the mark in the store, the reload of every
// live card and the count, and what each failure leaves behind; on a card file
// and on a server alike.

#include "Application.h"
#include "CardStore.h"
#include "CardStoreFixture.h"
#include "DBNavigator.h"
#include "GuiSupport.h"
#include "Query.h"
#include "TestSupport.h"
#include "TfrmMain.h"
#include "TfrmMainInternals.h"
#include "TfrmQuery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using guisupport::errorBox;
using guisupport::listedNames;
using testsupport::card;
using widgets::Application;
using widgets::DBNavigator;
using widgets::MessageBoxContent;

namespace {

const QString idDelName = QStringLiteral("select ID, Name, Del from Dept order by ID");
const QString narrowedToBeijing =
    store::baseStatement + QStringLiteral(" and City like '%北京%' order by City");

// The statement of a search of the query window by column on the store.
QString searchStatement(const QString &store, const QString &column)
{
    return store == storetest::postgresql
               ? QStringLiteral("select * from Dept where del='否' and %1 ILIKE $1 ESCAPE '' "
                                "order by %1, ID")
                     .arg(column)
               : QStringLiteral("select * from Dept where del='否' and %1 like $1 order by %1")
                     .arg(column);
}

// The three live cards and a deleted one.
std::vector<testsupport::Card> fourCards()
{
    std::vector<testsupport::Card> cards = testsupport::threeLiveCards();
    cards.push_back(card({{"Name", "赵六"}, {"City", "北京"}, {"Del", "是"}}));
    return cards;
}

const MessageBoxContent confirmation{QStringLiteral("删除名片"), QStringLiteral("确认要删除吗?"),
                                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No};
const MessageBoxContent notice{QStringLiteral("删除成功提示"), QStringLiteral("删除成功!"),
                               QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok};

void expectBox(const MessageBoxContent &box, QMessageBox::StandardButton answer)
{
    Application::instance().expectBox(box, answer);
}

// The cards on the store the running row names and a main window over them;
// beforeStart runs on the store before the window opens it.
class Fixture : public guisupport::MainWindowFixture
{
public:
    explicit Fixture(const std::vector<testsupport::Card> &cards = fourCards(),
                     const QString &beforeStart = QString())
        : MainWindowFixture(cards, beforeStart, storetest::currentStore())
    {
    }

    bool onServer() const { return store().isServer(); }
    QList<QStringList> cards() const { return store().rows(idDelName); }
};

void narrow(TfrmMain &w, const QString &statement)
{
    w.listCards(statement);
    w.ShowCardCount();
}

// Clicks a button of a window the way the window system delivers a click, so
// that a modal box in the way blocks it.
void clickThroughWindow(QWidget *window, QWidget *button)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

} // namespace

class TestDelete : public guisupport::WindowTest
{
    Q_OBJECT

private slots:

    void answeringNoChangesNothing_data() { storetest::addStoreRows(); }
    void answeringNoChangesNothing();
    void deletingTheOnlyListedCardLeavesAnEmptyList_data() { storetest::addStoreRows(); }
    void deletingTheOnlyListedCardLeavesAnEmptyList();
    void deletingWhileNarrowedBringsBackEveryLiveCard_data() { storetest::addStoreRows(); }
    void deletingWhileNarrowedBringsBackEveryLiveCard();
    void afterADeletionTheFirstLiveCardIsShownLocked_data() { storetest::addStoreRows(); }
    void afterADeletionTheFirstLiveCardIsShownLocked();
    void deletedCardIsNeverListedAgain_data();
    void deletedCardIsNeverListedAgain();
    void emptyListHasNothingToDelete_data();
    void emptyListHasNothingToDelete();
    void closedListRefusesTheMark_data();
    void closedListRefusesTheMark();
    void refusedMarkEndsTheDeletion_data() { storetest::addStoreRows(); }
    void refusedMarkEndsTheDeletion();
    void failedReloadKeepsTheMark_data() { storetest::addStoreRows(); }
    void failedReloadKeepsTheMark();
    void confirmationBlocksTheQueryWindow_data() { storetest::addStoreRows(); }
    void confirmationBlocksTheQueryWindow();
};

void TestDelete::answeringNoChangesNothing()
{
    Fixture f;
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    w.DBNavigator1->button(DBNavigator::Next)->click();
    const QList<QStringList> stored = f.cards();
    const QStringList names = listedNames(w.cardQuery());

    expectBox(confirmation, QMessageBox::No);
    w.ButDel->click();

    QCOMPARE(f.cards(), stored);
    QCOMPARE(listedNames(w.cardQuery()), names);
    QCOMPARE(w.cardQuery().currentRow(), 1);
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(w.LabHJ->text(), QString());
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("3"));
}

void TestDelete::deletingTheOnlyListedCardLeavesAnEmptyList()
{
    Fixture f({fourCards().front(), fourCards().back()});
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    QCOMPARE(listedNames(w.cardQuery()), QStringList{"张三"});

    expectBox(confirmation, QMessageBox::Yes);
    expectBox(notice, QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(w.cardQuery().RecordCount(), 0);
    QCOMPARE(w.LabHJ->text(), QStringLiteral("0"));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("0"));
    QCOMPARE(f.cards(), (QList<QStringList>{{"1", "张三", "是"}, {"2", "赵六", "是"}}));
}

void TestDelete::deletingWhileNarrowedBringsBackEveryLiveCard()
{
    Fixture f;
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    narrow(w, narrowedToBeijing);
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五"}));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("2"));

    expectBox(confirmation, QMessageBox::Yes);
    expectBox(notice, QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(w.listStatement(), store::baseStatement);
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"李四", "王五"}));
    QCOMPARE(w.LabHJ->text(), QStringLiteral("2"));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("2"));
    QCOMPARE(f.cards().at(0), (QStringList{"1", "张三", "是"}));
}

void TestDelete::afterADeletionTheFirstLiveCardIsShownLocked()
{
    Fixture f;
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    w.DBNavigator1->button(DBNavigator::Last)->click();
    QCOMPARE(w.DBEName->text(), QStringLiteral("王五"));

    expectBox(confirmation, QMessageBox::Yes);
    expectBox(notice, QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(f.cards().at(2), (QStringList{"3", "王五", "是"}));
    QCOMPARE(w.cardQuery().currentRow(), 0);
    QCOMPARE(w.DBEName->text(), QStringLiteral("张三"));
    QCOMPARE(w.DBEJPhone->text(), QStringLiteral("010-62751234"));
    for (const widgets::DBEdit *edit : w.detailEdits())
        QVERIFY2(!edit->isEnabled(), qPrintable(edit->objectName()));
    for (const QPushButton *button : {w.ButNew, w.ButMed, w.ButDel, w.ButQ, w.ButExi})
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(!w.ButCan->isEnabled());
}

void TestDelete::deletedCardIsNeverListedAgain_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("statement");

    const auto add = [](const char *name, const char *caption, const char *content,
                        const char *column) {
        for (const QString &store : storetest::stores)
            storetest::newRow(store, name)
                << QString::fromUtf8(caption) << QString::fromUtf8(content)
                << searchStatement(store, QLatin1String(column));
    };
    add("by name", "姓名", "李四", "Name");
    add("by city", "城市", "广州", "City");
    add("by office phone", "办公电话", "020-8765", "JPhone");
}

void TestDelete::deletedCardIsNeverListedAgain()
{
    QFETCH(QString, caption);
    QFETCH(QString, content);
    QFETCH(QString, statement);

    Fixture f;
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    w.DBNavigator1->button(DBNavigator::Next)->click();
    expectBox(confirmation, QMessageBox::Yes);
    expectBox(notice, QMessageBox::Ok);
    w.ButDel->click();
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五"}));

    w.ButQ->click();
    auto *search = w.findChild<TfrmQuery *>();
    QVERIFY(search);
    search->ComboBox1->setEditText(caption);
    search->Edit1->setText(content);
    search->Button1->click();

    QCOMPARE(w.listStatement(), statement);
    QCOMPARE(w.listParameters(), QStringList{'%' + content + '%'});
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(listedNames(w.cardQuery()), QStringList());
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("0"));
}

void TestDelete::emptyListHasNothingToDelete_data()
{
    QTest::addColumn<QString>("statement");

    for (const QString &store : storetest::stores) {
        storetest::newRow(store, "no live card in the store") << store::baseStatement;
        storetest::newRow(store, "a search that found none") << narrowedToBeijing;
    }
}

// No confirmation, no notice, nothing written, nothing reloaded.
void TestDelete::emptyListHasNothingToDelete()
{
    QFETCH(QString, statement);

    Fixture f({fourCards().back()});
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    narrow(w, statement);
    QCOMPARE(w.cardQuery().RecordCount(), 0);
    const QList<QStringList> stored = f.cards();

    expectBox({QStringLiteral("删除名片"), QStringLiteral("没有可删除的名片。"),
               QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
              QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(Application::instance().shownBoxes().size(), 1);
    QCOMPARE(f.cards(), stored);
    QCOMPARE(w.listStatement(), statement);
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(w.cardQuery().RecordCount(), 0);
    QCOMPARE(w.LabHJ->text(), QString());
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("0"));
}

void TestDelete::closedListRefusesTheMark_data()
{
    QTest::addColumn<bool>("failedStart");

    for (const QString &store : storetest::stores) {
        storetest::newRow(store, "after a failed start") << true;
        storetest::newRow(store, "after a close") << false;
    }
}

void TestDelete::closedListRefusesTheMark()
{
    QFETCH(bool, failedStart);

    // A start on a table without column Des fails and leaves the list closed;
    // the column comes back before the deletion, so a reload would succeed.
    if (failedStart)
        expectBox(errorBox(QStringLiteral("ADOQuery1: Field '经营范围' not found.")),
                  QMessageBox::Ok);
    Fixture f(fourCards(),
              failedStart ? QStringLiteral("ALTER TABLE Dept DROP COLUMN Des") : QString());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    if (failedStart)
        f.store().exec(f.onServer()
                           ? QStringLiteral("ALTER TABLE Dept ADD COLUMN Des varchar(200) "
                                            "COLLATE \"C\"")
                           : QStringLiteral("ALTER TABLE Dept ADD COLUMN Des NVARCHAR(200)"));
    else
        TfrmMainInternals::query(w).Close();
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Inactive);
    const QList<QStringList> stored = f.cards();
    const QString panel = w.StatusBar1->panelText(6);

    expectBox(confirmation, QMessageBox::Yes);
    expectBox(errorBox(QStringLiteral("ADOQuery1: Cannot perform this operation on a closed "
                                      "dataset.")),
              QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Inactive);
    QCOMPARE(f.cards(), stored);
    QCOMPARE(w.LabHJ->text(), QString());
    QCOMPARE(w.StatusBar1->panelText(6), panel);
}

void TestDelete::refusedMarkEndsTheDeletion()
{
    Fixture f;
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    narrow(w, narrowedToBeijing);
    w.DBNavigator1->button(DBNavigator::Next)->click();
    f.store().exec(f.onServer()
                       ? QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql "
                                        "AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$; "
                                        "CREATE TRIGGER keep BEFORE UPDATE ON Dept FOR EACH ROW "
                                        "EXECUTE FUNCTION refuse()")
                       : QStringLiteral("CREATE TRIGGER keep BEFORE UPDATE ON Dept BEGIN "
                                        "SELECT RAISE(ABORT, 'refused'); END"));
    const QList<QStringList> stored = f.cards();

    expectBox(confirmation, QMessageBox::Yes);
    expectBox(errorBox(QStringLiteral("refused.")), QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(f.cards(), stored);
    // The mark is dropped: the set is back in browse, as the window shows.
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(w.cardQuery().FieldByName(QStringLiteral("Del"))->AsString(), QStringLiteral("否"));
    QCOMPARE(w.listStatement(), narrowedToBeijing);
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五"}));
    QCOMPARE(w.cardQuery().currentRow(), 1);
    QCOMPARE(w.LabHJ->text(), QString());
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("2"));
}

void TestDelete::failedReloadKeepsTheMark()
{
    Fixture f;
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    expectBox(confirmation, QMessageBox::Yes);
    expectBox(notice, QMessageBox::Ok);
    w.ButDel->click();
    QCOMPARE(w.LabHJ->text(), QStringLiteral("2"));
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"李四", "王五"}));

    // As soon as the mark is written, the table goes away under another name,
    // so the reload that follows cannot find it.
    QString renameError;
    QMetaObject::Connection renamer;
    renamer = connect(&w.cardQuery(), &dataset::Query::stateChanged, this, [&] {
        if (w.cardQuery().state() != dataset::Query::State::Browse)
            return;
        disconnect(renamer);
        try {
            f.store().exec(QStringLiteral("ALTER TABLE Dept RENAME TO Dept2"));
        } catch (const std::exception &error) {
            renameError = QString::fromUtf8(error.what());
        }
    });
    expectBox(confirmation, QMessageBox::Yes);
    expectBox(notice, QMessageBox::Ok);
    expectBox(errorBox(f.onServer() ? QStringLiteral("relation \"dept\" does not exist.")
                                    : QStringLiteral("no such table: Dept.")),
              QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(renameError, QString());
    QCOMPARE(
        f.store().rows(QStringLiteral("select ID, Name, Del from Dept2 order by ID")),
        (QList<QStringList>{
            {"1", "张三", "是"}, {"2", "李四", "是"}, {"3", "王五", "否"}, {"4", "赵六", "是"}}));
    // With no table to read, the list stays as it was before the deletion.
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"李四", "王五"}));
    QCOMPARE(w.LabHJ->text(), QStringLiteral("2"));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("2"));
}

void TestDelete::confirmationBlocksTheQueryWindow()
{
    Fixture f;
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    w.ButQ->click();
    auto *search = w.findChild<TfrmQuery *>();
    QVERIFY(search);
    QVERIFY(QTest::qWaitForWindowExposed(search));
    search->ComboBox1->setEditText(QStringLiteral("姓名"));
    search->Edit1->setText(QStringLiteral("张"));
    const QString listed = w.listStatement();

    struct Seen
    {
        bool box = false;
        Qt::WindowModality modality = Qt::NonModal;
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool noIsDefault = false;
        QString statementAfterClick;
    } seen;
    // The real box: found from a timer once it is up, inspected, the query
    // window's button clicked behind it, then answered No. A box that never
    // turns up among the modal widgets is closed after a while.
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (waited.elapsed() > 10000 && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        poll.stop();
        seen.box = true;
        seen.modality = box->windowModality();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        clickThroughWindow(search, search->Button1);
        seen.statementAfterClick = w.listStatement();
        box->button(QMessageBox::No)->click();
    });
    Application::instance().requireAnswers(false);
    poll.start();
    w.ButDel->click();
    poll.stop();
    Application::instance().requireAnswers(true);

    QVERIFY(seen.box);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.caption, confirmation.caption);
    QCOMPARE(seen.text, confirmation.text);
    QCOMPARE(seen.icon, QMessageBox::Question);
    QVERIFY(seen.noIsDefault);
    QCOMPARE(seen.statementAfterClick, listed);
    QVERIFY(search->isVisible());
    QCOMPARE(f.cards().at(0), (QStringList{"1", "张三", "否"}));

    // With the box gone, the same click runs the search.
    clickThroughWindow(search, search->Button1);
    QTRY_COMPARE(w.listStatement(),
                 searchStatement(storetest::currentStore(), QStringLiteral("Name")));
}

QTEST_MAIN(TestDelete)
#include "tst_delete.moc"
