// The card program on either store: a file or a team's database on a
// PostgreSQL server. Editing and searching behave alike on both; on a server,
// colleagues' changes show without a reload, a save never overwrites a
// colleague's change, and faults of the server or of the role are reported.

#include "Application.h"
#include "CardChangeFollower.h"
#include "CardStore.h"
#include "CardStoreFixture.h"
#include "Connection.h"
#include "DBGrid.h"
#include "GuiSupport.h"
#include "PgConnection.h"
#include "PgError.h"
#include "PgTestServer.h"
#include "ProgressWindow.h"
#include "Query.h"
#include "RowConflictError.h"
#include "ServerWait.h"
#include "StatusBar.h"
#include "TestSupport.h"
#include "TfrmMain.h"
#include "TfrmMainInternals.h"
#include "TfrmQuery.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using guisupport::listedNames;
using storetest::CardStoreFixture;
using widgets::Application;
using widgets::MessageBoxContent;

namespace {

// Name, Dept, JPhone, JAddress, City of each card, all live.
const QList<QStringList> startCards = {
    {QStringLiteral("张三"), QStringLiteral("北方仪器公司"), QStringLiteral("010-62751234"),
     QStringLiteral("北京市海淀路5号"), QStringLiteral("北京")},
    {QStringLiteral("李四"), QStringLiteral("南方电子厂"), QStringLiteral("020-87654321"),
     QStringLiteral("广州市天河路8号"), QStringLiteral("广州")},
    {QStringLiteral("王五"), QStringLiteral("东海船舶"), QStringLiteral("021-55550000"),
     QStringLiteral("上海市浦东大道1号"), QStringLiteral("上海")}};

const QString cardsInOrder = QStringLiteral("select Name from Dept order by ID");

QStringList column(const QList<QStringList> &rows)
{
    QStringList values;
    for (const QStringList &row : rows)
        values.append(row.value(0));
    return values;
}

QString countPanel(const TfrmMain &window)
{
    return window.StatusBar1->panelText(6);
}

void setField(TfrmMain &window, const char *field, const QString &value)
{
    window.cardQuery().FieldByName(QString::fromLatin1(field))->SetAsString(value);
}

QString field(const TfrmMain &window, const char *name)
{
    return window.cardQuery().FieldByName(QString::fromLatin1(name))->AsString();
}

std::unique_ptr<TfrmMain> openWindow(const QString &cardFile)
{
    auto window = std::make_unique<TfrmMain>(cardFile);
    window->show();
    return window;
}

// Lists every card again through the query window's 全部.
void searchAll(TfrmMain &window)
{
    window.ButQ->click();
    auto *query = window.findChildren<TfrmQuery *>().constLast();
    query->ComboBox1->setCurrentText(QStringLiteral("全部"));
    query->Button1->click();
}

QString conflictText(const QString &what, bool offer)
{
    return QStringLiteral("在您开始修改之后，%1。").arg(what) +
           QStringLiteral("您的修改没有保存，名片库中没有写入任何内容。您输入的内容仍保留在窗口中，"
                          "可以先抄下来；取消修改后，列表显示同事的版本。") +
           (offer ? QStringLiteral("\n\n要把同事的版本和您输入的内容并排显示吗？") : QString());
}

// The user of a statement held up on the server. Each time a wait window
// shows, end() is called with the number of the window (0 for the first) and
// the window. Each message box is read once no wait window is left, as a user
// who reads it does: its text is kept, and a question is answered No. The
// boxes are real ones, so that a box that a closing wait window took with it
// shows as the fault it is.
class HeldStatement
{
public:
    explicit HeldStatement(std::function<void(int, widgets::ProgressWindow &)> end)
    {
        widgets::Application::instance().requireAnswers(false);
        QObject::connect(&m_poll, &QTimer::timeout, [this, end] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (waitWindowLeft())
                    return;
                boxes.append(box->text());
                box->button(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)
                    ->click();
                return;
            }
            auto *wait = qobject_cast<widgets::ProgressWindow *>(modal);
            if (wait && wait != m_lastWait) {
                m_lastWait = wait;
                end(waits++, *wait);
            }
        });
        m_poll.start(20);
    }
    ~HeldStatement() { widgets::Application::instance().requireAnswers(true); }
    HeldStatement(const HeldStatement &) = delete;
    HeldStatement &operator=(const HeldStatement &) = delete;

    int waits = 0;
    QStringList boxes;

private:
    static bool waitWindowLeft()
    {
        const QWidgetList all = QApplication::allWidgets();
        return std::any_of(all.begin(), all.end(), [](QWidget *widget) {
            return qobject_cast<widgets::ProgressWindow *>(widget) != nullptr;
        });
    }

    QTimer m_poll;
    QPointer<widgets::ProgressWindow> m_lastWait;
};

} // namespace

class TestTeamCards : public guisupport::WindowTest
{
    Q_OBJECT

private slots:
    void editing_data();
    void editing();
    void search_data();
    void search();
    void colleaguesChanges();
    void colleagueChangesMyNewCard();
    void noticeWaitsWhileEditing();
    void conflict_data();
    void conflict();
    void conflictShowsBothVersions();
    void readOnlyRole();
    void wrongPassword();
    void serverStoppedDuringSave();
    void browseReconnects();
    void cancelWaitingSearch();
    void changedCardKeepsItsPlace_data();
    void changedCardKeepsItsPlace();
    void heldSaveEnds_data();
    void heldSaveEnds();
    void heldSearchEnds();
    void stoppedServerSave_data();
    void stoppedServerSave();
    void catchingUpKeepsAnswering();
};

void TestTeamCards::editing_data()
{
    QTest::addColumn<QString>("store");
    for (const QString &store : storetest::stores)
        QTest::newRow(qPrintable(store)) << store;
}

// Changing a card, adding one, and the field sizes: the same on either store.
void TestTeamCards::editing()
{
    QFETCH(QString, store);
    CardStoreFixture cards(store, startCards);
    const auto window = openWindow(cards.cardFile());
    QCOMPARE(listedNames(window->cardQuery()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));
    QCOMPARE(countPanel(*window), QStringLiteral("3"));

    window->ButMed->click();
    // Part counts GB18030 bytes: ten, so five Chinese characters.
    setField(*window, "Part", QStringLiteral("国际市场营销部"));
    setField(*window, "Name", QStringLiteral("赵六"));
    window->ButSaveEdit->click();
    QCOMPARE(window->cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(cards.rows(QStringLiteral("select Name, Part from Dept order by ID")).first(),
             (QStringList{QStringLiteral("赵六"), QStringLiteral("国际市场营")}));

    window->ButNew->click();
    setField(*window, "Name", QStringLiteral("孙七"));
    setField(*window, "Dept", QStringLiteral("西山茶场"));
    setField(*window, "JPhone", QStringLiteral("0571-8888"));
    setField(*window, "JAddress", QStringLiteral("杭州市西湖区"));
    window->ButSaveNew->click();
    QCOMPARE(countPanel(*window), QStringLiteral("4"));
    QCOMPARE(cards.rows(QStringLiteral("select Name, Del from Dept order by ID")).last(),
             (QStringList{QStringLiteral("孙七"), QStringLiteral("否")}));
}

void TestTeamCards::search_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("found");
    const QStringList all{QStringLiteral("100%纯"), QStringLiteral("O'Brien"),
                          QStringLiteral("a_b"), QStringLiteral("反\\斜"), QStringLiteral("张三")};
    const struct
    {
        const char *name;
        QString content;
        QStringList found;
    } cases[] = {
        {"quote", QStringLiteral("'"), {QStringLiteral("O'Brien")}},
        {"always true", QStringLiteral("' or '1'='1"), {}},
        {"statement after", QStringLiteral("'; delete from Dept; --"), {}},
        {"union", QStringLiteral("' union select * from Dept --"), {}},
        {"placeholder", QStringLiteral("$1"), {}},
        {"percent is a wildcard", QStringLiteral("%"), all},
        {"underscore is a wildcard", QStringLiteral("a_b"), {QStringLiteral("a_b")}},
        {"backslash is a character", QStringLiteral("\\"), {QStringLiteral("反\\斜")}},
        {"ASCII case folds", QStringLiteral("o'BRIEN"), {QStringLiteral("O'Brien")}},
        {"Chinese", QStringLiteral("张"), {QStringLiteral("张三")}},
    };
    for (const QString &store : storetest::stores)
        for (const auto &c : cases)
            QTest::newRow(qPrintable(store + QLatin1Char(' ') + QLatin1String(c.name)))
                << store << c.content << c.found;
}

// What the query window's search finds for a content: the content is a
// pattern and nothing else, on either store.
void TestTeamCards::search()
{
    QFETCH(QString, store);
    QFETCH(QString, content);
    QFETCH(QStringList, found);
    QList<QStringList> named;
    for (const char *name : {"张三", "O'Brien", "100%纯", "a_b", "反\\斜"})
        named.append({QString::fromUtf8(name), QStringLiteral("单位"), QStringLiteral("1"),
                      QStringLiteral("地址"), QStringLiteral("北京")});
    CardStoreFixture cards(store, named);
    const auto window = openWindow(cards.cardFile());
    window->ButQ->click();
    auto *query = window->findChildren<TfrmQuery *>().constLast();
    query->ComboBox1->setCurrentText(QStringLiteral("姓名"));
    query->Edit1->setText(content);
    query->Button1->click();
    QCOMPARE(listedNames(window->cardQuery()), found);
    QCOMPARE(countPanel(*window), QString::number(found.size()));
    QCOMPARE(cards.rows(QStringLiteral("select count(*) from Dept")).first().first(),
             QStringLiteral("5"));
}

// Cards added, changed and deleted by a colleague show in the list within a
// second, without a reload: the current card stays current and the count
// follows.
void TestTeamCards::colleaguesChanges()
{
    CardStoreFixture cards(storetest::postgresql, startCards);
    const auto mine = openWindow(cards.cardFile());
    const auto colleague = openWindow(cards.cardFile());
    TfrmMainInternals::query(*mine).MoveTo(1);
    QSignalSpy resets(&mine->cardQuery(), &dataset::Query::resetDone);

    colleague->ButNew->click();
    setField(*colleague, "Name", QStringLiteral("孙七"));
    setField(*colleague, "Dept", QStringLiteral("西山茶场"));
    setField(*colleague, "JPhone", QStringLiteral("0571-8888"));
    setField(*colleague, "JAddress", QStringLiteral("杭州市西湖区"));
    colleague->ButSaveNew->click();
    QTRY_COMPARE_WITH_TIMEOUT(countPanel(*mine), QStringLiteral("4"), 1000);
    QCOMPARE(listedNames(mine->cardQuery()).last(), QStringLiteral("孙七"));
    QCOMPARE(field(*mine, "Name"), QStringLiteral("李四"));

    cards.database().exec(QStringLiteral("update Dept set City = '天津' where Name = '李四'"));
    QTRY_COMPARE_WITH_TIMEOUT(field(*mine, "City"), QStringLiteral("天津"), 1000);

    // Deleting marks the card: it leaves the list, and the card after it
    // takes its place as the current one.
    cards.database().exec(QStringLiteral("update Dept set Del = '是' where Name = '李四'"));
    QTRY_COMPARE_WITH_TIMEOUT(countPanel(*mine), QStringLiteral("3"), 1000);
    QCOMPARE(listedNames(mine->cardQuery()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("孙七")}));
    QCOMPARE(field(*mine, "Name"), QStringLiteral("王五"));
    QCOMPARE(resets.count(), 0);
}

// A card saved here is found by a colleague's later change to it, also once
// the list has followed other changes: it is updated where it is listed and
// never listed twice.
void TestTeamCards::colleagueChangesMyNewCard()
{
    CardStoreFixture cards(storetest::postgresql, startCards);
    const auto mine = openWindow(cards.cardFile());
    cards.database().exec(QStringLiteral("update Dept set City = '天津' where Name = '张三'"));
    QTRY_COMPARE_WITH_TIMEOUT(field(*mine, "City"), QStringLiteral("天津"), 1000);

    mine->ButNew->click();
    setField(*mine, "Name", QStringLiteral("孙七"));
    setField(*mine, "Dept", QStringLiteral("西山茶场"));
    setField(*mine, "JPhone", QStringLiteral("0571-8888"));
    setField(*mine, "JAddress", QStringLiteral("杭州市西湖区"));
    mine->ButSaveNew->click();
    QCOMPARE(countPanel(*mine), QStringLiteral("4"));

    cards.database().exec(QStringLiteral("update Dept set City = '杭州' where Name = '孙七'"));
    QTRY_COMPARE_WITH_TIMEOUT(field(*mine, "City"), QStringLiteral("杭州"), 1000);
    QCOMPARE(listedNames(mine->cardQuery()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                          QStringLiteral("孙七")}));
    QCOMPARE(countPanel(*mine), QStringLiteral("4"));
}

// While a card is being changed, colleagues' changes wait; a cancel lets them
// in.
void TestTeamCards::noticeWaitsWhileEditing()
{
    CardStoreFixture cards(storetest::postgresql, startCards);
    const auto mine = openWindow(cards.cardFile());
    mine->ButMed->click();
    setField(*mine, "Fax", QStringLiteral("010-1"));
    cards.database().exec(QStringLiteral("update Dept set City = '南京' where Name = '王五'"));
    cards.database().exec(QStringLiteral("insert into Dept (Name, Del) values ('孙七', '否')"));
    QTRY_COMPARE_WITH_TIMEOUT(mine->cardList().Changes->waitingChanges(), 2, 1000);
    QCOMPARE(listedNames(mine->cardQuery()).size(), 3);
    QCOMPARE(field(*mine, "Fax"), QStringLiteral("010-1"));

    mine->ButCan->click();
    QTRY_COMPARE_WITH_TIMEOUT(countPanel(*mine), QStringLiteral("4"), 1000);
    const auto *city = mine->cardQuery().FieldByName(QStringLiteral("City"));
    QCOMPARE(mine->cardQuery().cellText(2, city), QStringLiteral("南京"));
    QCOMPARE(mine->cardQuery().currentRow(), 0);
}

void TestTeamCards::conflict_data()
{
    QTest::addColumn<QString>("colleague");
    QTest::addColumn<QString>("message");
    QTest::newRow("changed") << QStringLiteral(
                                    "update Dept set JPhone = '010-99999999' where Name = '张三'")
                             << conflictText(QStringLiteral("同事修改了这张名片"), true);
    QTest::newRow("deleted") << QStringLiteral("update Dept set Del = '是' where Name = '张三'")
                             << conflictText(QStringLiteral("同事删除了这张名片"), true);
    QTest::newRow("removed from the table")
        << QStringLiteral("delete from Dept where Name = '张三'")
        << conflictText(QStringLiteral("同事删除了这张名片"), false);
}

// A save that finds the card changed or deleted by a colleague since it was
// read writes nothing, says what happened, and keeps the typed values.
void TestTeamCards::conflict()
{
    QFETCH(QString, colleague);
    QFETCH(QString, message);
    CardStoreFixture cards(storetest::postgresql, startCards);
    const auto mine = openWindow(cards.cardFile());
    const QList<QStringList> before = cards.rows(QStringLiteral("select * from Dept order by ID"));
    mine->ButMed->click();
    setField(*mine, "JPhone", QStringLiteral("010-11112222"));
    setField(*mine, "Name", QStringLiteral("张三丰"));
    cards.database().exec(colleague);
    const QList<QStringList> theirs = cards.rows(QStringLiteral("select * from Dept order by ID"));

    const bool offer = message.endsWith(QStringLiteral("吗？"));
    Application::instance().expectBox({Application::instance().Title(), message,
                                       QMessageBox::Warning,
                                       offer ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                                       offer ? QMessageBox::Yes : QMessageBox::Ok},
                                      offer ? QMessageBox::No : QMessageBox::Ok);
    mine->ButSaveEdit->click();
    QCOMPARE(cards.rows(QStringLiteral("select * from Dept order by ID")), theirs);
    QVERIFY(theirs != before);
    QCOMPARE(mine->cardQuery().state(), dataset::Query::State::Edit);
    QCOMPARE(field(*mine, "JPhone"), QStringLiteral("010-11112222"));
    QCOMPARE(field(*mine, "Name"), QStringLiteral("张三丰"));
    QVERIFY(mine->ButSaveEdit->isEnabled());
}

void TestTeamCards::conflictShowsBothVersions()
{
    CardStoreFixture cards(storetest::postgresql, startCards);
    const auto mine = openWindow(cards.cardFile());
    mine->ButMed->click();
    setField(*mine, "JPhone", QStringLiteral("010-11112222"));
    cards.database().exec(QStringLiteral("update Dept set City = '天津' where Name = '张三'"));
    Application::instance().expectBox(
        {Application::instance().Title(), conflictText(QStringLiteral("同事修改了这张名片"), true),
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
        QMessageBox::Yes);
    const QString both = QStringLiteral("字段：同事的版本 ｜ 您输入的内容\n"
                                        "  姓名：张三 ｜ 张三\n"
                                        "  单位名称：北方仪器公司 ｜ 北方仪器公司\n"
                                        "  部门： ｜ \n"
                                        "  职务： ｜ \n"
                                        "* 办公电话：010-62751234 ｜ 010-11112222\n"
                                        "  传真： ｜ \n"
                                        "  地址：北京市海淀路5号 ｜ 北京市海淀路5号\n"
                                        "* 城市：天津 ｜ 北京\n"
                                        "  WWW： ｜ \n"
                                        "  E_Mail： ｜ \n"
                                        "  住宅电话： ｜ \n"
                                        "  移动电话： ｜ \n"
                                        "  家庭地址： ｜ \n"
                                        "  经营范围： ｜ ");
    Application::instance().expectBox({QStringLiteral("同事的版本"), both, QMessageBox::Information,
                                       QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    mine->ButSaveEdit->click();
    QCOMPARE(mine->cardQuery().state(), dataset::Query::State::Edit);
}

// A role that may only read opens the list read-only, says so once, and every
// save is refused with the same text.
void TestTeamCards::readOnlyRole()
{
    const pgtest::TempRole reader;
    CardStoreFixture cards(storetest::postgresql, startCards);
    cards.database().exec(QStringLiteral("grant select on Dept to \"%1\"").arg(reader.name()));
    const QString refusal =
        QStringLiteral("您在数据库服务器上只有读取名片的权限，不能保存或删除名片。"
                       "请数据库管理员授予您写入权限后再试。服务器：'%1'，数据库：'%2'");
    dataset::PgConnection probe;
    probe.ConnectionString = cards.cardFile(reader.name());
    probe.Open();
    const QString text = refusal.arg(probe.serverName(), cards.database().name());
    Application::instance().expectBox({Application::instance().Title(), text, QMessageBox::Warning,
                                       QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    const auto mine = openWindow(cards.cardFile(reader.name()));
    QCOMPARE(countPanel(*mine), QStringLiteral("3"));
    QVERIFY(mine->connection().FileReadOnly());

    mine->ButMed->click();
    setField(*mine, "Name", QStringLiteral("赵六"));
    Application::instance().expectBox(guisupport::errorBox(text), QMessageBox::Ok);
    mine->ButSaveEdit->click();
    QCOMPARE(field(*mine, "Name"), QStringLiteral("赵六"));
    QCOMPARE(column(cards.rows(cardsInOrder)).first(), QStringLiteral("张三"));
}

// A wrong password is named as such, with the server and the database.
void TestTeamCards::wrongPassword()
{
    const pgtest::TempRole role(QStringLiteral("right"));
    CardStoreFixture cards(storetest::postgresql, startCards);
    store::CardList list;
    list.setCardFile(cards.cardFile(role.name(), QStringLiteral("password=wrong")));
    try {
        list.ReloadCards();
        QFAIL("a wrong password opened the cards");
    } catch (const dataset::PgError &error) {
        QCOMPARE(error.kind(), dataset::PgError::Kind::Password);
        QVERIFY2(error.message().contains(cards.database().name()), qPrintable(error.message()));
    }
    QVERIFY(!list.ADOQuery1->Active());
}

// The server stops while a card is saved: the save fails with the server's
// reason, nothing is half-written, the typed values stay, and once the server
// is back the same save goes through.
void TestTeamCards::serverStoppedDuringSave()
{
    pgtest::PrivateServer server;
    CardStoreFixture cards(storetest::postgresql, {{QStringLiteral("张三"), {}, {}, {}, {}}},
                           server.folder());
    pgtest::TempDatabase &database = cards.database();
    store::CardList list;
    list.setCardFile(database.conninfo());
    list.ReloadCards();
    dataset::Query &query = *list.ADOQuery1;
    query.Edit();
    query.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("张三丰"));
    query.FieldByName(QStringLiteral("City"))->SetAsString(QStringLiteral("北京"));
    server.stop();
    try {
        query.Post();
        QFAIL("a save reached a stopped server");
    } catch (const dataset::PgError &error) {
        QVERIFY2(error.connectionGone() || error.kind() == dataset::PgError::Kind::CannotConnect,
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(database.name()), qPrintable(error.message()));
    }
    QCOMPARE(query.state(), dataset::Query::State::Edit);
    QCOMPARE(query.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("张三丰"));

    server.start();
    query.Post();
    QCOMPARE(database.exec(QStringLiteral("select Name, City from Dept")),
             (QList<QStringList>{{QStringLiteral("张三丰"), QStringLiteral("北京")}}));
}

// After the server restarted, listing the cards connects again by itself.
void TestTeamCards::browseReconnects()
{
    pgtest::PrivateServer server;
    CardStoreFixture cards(storetest::postgresql, {{QStringLiteral("张三"), {}, {}, {}, {}}},
                           server.folder());
    pgtest::TempDatabase &database = cards.database();
    const auto mine = openWindow(database.conninfo());
    server.stop();
    server.start();
    database.exec(QStringLiteral("insert into Dept (Name, Del) values ('李四', '否')"));
    searchAll(*mine);
    QCOMPARE(listedNames(mine->cardQuery()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    QCOMPARE(countPanel(*mine), QStringLiteral("2"));
}

// A search held up on the server shows a busy window after a moment, whose
// 取消 stops it; the list keeps the cards it showed.
void TestTeamCards::cancelWaitingSearch()
{
    CardStoreFixture cards(storetest::postgresql, startCards);
    const auto mine = openWindow(cards.cardFile());
    dataset::PgConnection colleague;
    colleague.ConnectionString = cards.cardFile();
    colleague.exec(QStringLiteral("BEGIN"));
    colleague.exec(QStringLiteral("LOCK TABLE Dept IN ACCESS EXCLUSIVE MODE"));

    QElapsedTimer clock;
    QList<qint64> shownAfter;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *busy = qobject_cast<widgets::ProgressWindow *>(QApplication::activeModalWidget());
        if (busy && busy->cancelButton->isEnabled()) {
            shownAfter.append(clock.restart());
            busy->cancelButton->click();
        }
    });
    watch.start(20);
    Application::instance().expectBox(
        guisupport::errorBox(
            QStringLiteral("操作已取消，没有完成。服务器：'%1'，数据库：'%2'")
                .arg(mine->connection().server()->serverName(), cards.database().name())),
        QMessageBox::Ok);
    clock.start();
    searchAll(*mine);
    watch.stop();
    // The search, and the list's own statement run again after it failed.
    QCOMPARE(shownAfter.size(), 2);
    QVERIFY2(shownAfter.first() >= widgets::progressWindowDelayMs() && shownAfter.first() < 4000,
             qPrintable(QString::number(shownAfter.first())));
    QCOMPARE(listedNames(mine->cardQuery()).size(), 3);
    QCOMPARE(countPanel(*mine), QStringLiteral("3"));
}

void TestTeamCards::changedCardKeepsItsPlace_data()
{
    storetest::addStoreRows();
}

// The list is in the order the cards were stored, on a server as on a file: a
// card saved here or changed by a colleague keeps its place when the cards are
// listed again.
void TestTeamCards::changedCardKeepsItsPlace()
{
    QFETCH(QString, store);
    CardStoreFixture cards(store, startCards);
    const auto mine = openWindow(cards.cardFile());
    mine->ButMed->click();
    setField(*mine, "Name", QStringLiteral("张三丰"));
    mine->ButSaveEdit->click();
    cards.exec(QStringLiteral("update Dept set City = '天津' where Name = '李四'"));
    searchAll(*mine);
    QCOMPARE(
        listedNames(TfrmMainInternals::query(*mine)),
        (QStringList{QStringLiteral("张三丰"), QStringLiteral("李四"), QStringLiteral("王五")}));
}

void TestTeamCards::heldSaveEnds_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("message");
    const QString notSaved = QStringLiteral("名片没有保存，名片库中没有写入任何内容。\n%1\n"
                                            "您输入的内容仍保留在窗口中，可以稍后再保存。");
    const QString where = QStringLiteral("服务器：'%1'，数据库：'%2'");
    QTest::newRow("取消") << QStringLiteral("cancel")
                          << notSaved.arg(QStringLiteral("操作已取消，没有完成。") + where);
    const QString ended = notSaved.arg(
        QStringLiteral("数据库服务器结束了这个连接：服务器正在关闭或者重新启动，"
                       "或者数据库管理员结束了这个连接。这次操作没有完成，请稍后再试。") +
        where);
    QTest::newRow("connection ended") << QStringLiteral("terminate") << ended;
    QTest::newRow("server restarted") << QStringLiteral("restart") << ended;
    QTest::newRow("colleague's change committed")
        << QStringLiteral("commit") << conflictText(QStringLiteral("同事修改了这张名片"), true);
}

// A save that waits for a colleague's lock on the card and then ends
// otherwise than by saving: the wait window goes, a clear message says what
// happened, the typed values stay, nothing of them is written; once the lock
// is gone, the same save goes through (a card a colleague changed meanwhile
// stays theirs).
void TestTeamCards::heldSaveEnds()
{
    QFETCH(QString, ending);
    QFETCH(QString, message);
    pgtest::PrivateServer server;
    CardStoreFixture cards(storetest::postgresql, startCards, server.folder());
    const auto mine = openWindow(cards.cardFile());
    QVERIFY(guisupport::showActive(mine.get()));
    QTest::mouseClick(mine->ButMed, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), mine->DBEName);
    guisupport::commitText(QStringLiteral("张三丰"));
    mine->DBEWww->setFocus();
    guisupport::commitText(QStringLiteral("wudang.cn"));
    const QString serverName = TfrmMainInternals::connection(*mine).server()->serverName();

    dataset::PgConnection colleague;
    colleague.ConnectionString = cards.cardFile();
    colleague.exec(QStringLiteral("BEGIN"));
    colleague.exec(QStringLiteral("SELECT * FROM Dept WHERE ID = 1 FOR UPDATE"));
    HeldStatement held([&](int, widgets::ProgressWindow &wait) {
        if (ending == QLatin1String("cancel")) {
            wait.cancelButton->click();
        } else if (ending == QLatin1String("terminate")) {
            cards.database().exec(QStringLiteral("SELECT pg_terminate_backend(%1)")
                                      .arg(TfrmMainInternals::connection(*mine).backendPid()));
        } else if (ending == QLatin1String("restart")) {
            server.stop();
            server.start();
        } else {
            colleague.exec(QStringLiteral("UPDATE Dept SET JPhone = '010-99999999' WHERE ID = 1"));
            colleague.exec(QStringLiteral("COMMIT"));
        }
    });
    QTest::mouseClick(mine->ButSaveEdit, Qt::LeftButton);
    QCOMPARE(held.waits, 1);
    const QString expected = message.contains(QLatin1String("%1"))
                                 ? message.arg(serverName, cards.database().name())
                                 : message;
    // A fast restart ends the colleague's session as well as ours: where the
    // colleague's lock goes first, the save reaches its COMMIT before its own
    // connection ends, and whether that COMMIT was written cannot be known.
    // The message then says so, and is as true as the other.
    const QString unconfirmed =
        QStringLiteral("提交修改时与数据库服务器的连接中断了，无法确认修改是否已经写入。"
                       "请稍后重新读出这些记录查看。服务器：'%1'，数据库：'%2'\n"
                       "您输入的内容仍保留在窗口中，可以稍后再保存。")
            .arg(serverName, cards.database().name());
    const bool unknown =
        ending == QLatin1String("restart") && held.boxes == QStringList{unconfirmed};
    if (unknown)
        qInfo("the save reached its COMMIT before the restart ended its connection");
    else
        QCOMPARE(held.boxes, QStringList{expected});
    QCOMPARE(TfrmMainInternals::query(*mine).state(), dataset::Query::State::Edit);
    QCOMPARE(field(*mine, "Name"), QStringLiteral("张三丰"));
    QCOMPARE(field(*mine, "Www"), QStringLiteral("wudang.cn"));
    if (!unknown)
        QCOMPARE(cards.rows(QStringLiteral("select Name, Www from Dept where ID = 1")),
                 (QList<QStringList>{{QStringLiteral("张三"), testsupport::null}}));

    colleague.rollBack();
    if (ending == QLatin1String("commit") || unknown)
        return;
    QTest::mouseClick(mine->ButSaveEdit, Qt::LeftButton);
    QCOMPARE(held.boxes.size(), 1);
    QCOMPARE(TfrmMainInternals::query(*mine).state(), dataset::Query::State::Browse);
    QCOMPARE(cards.rows(QStringLiteral("select Name, Www from Dept where ID = 1")),
             (QList<QStringList>{{QStringLiteral("张三丰"), QStringLiteral("wudang.cn")}}));
}

// A search held up by a colleague's lock on the table, cancelled: the list
// reads its cards again, which waits too until the colleague lets go; then
// the cancel is reported once the wait window is gone, and the list shows the
// cards it showed.
void TestTeamCards::heldSearchEnds()
{
    CardStoreFixture cards(storetest::postgresql, startCards);
    const auto mine = openWindow(cards.cardFile());
    dataset::PgConnection colleague;
    colleague.ConnectionString = cards.cardFile();
    colleague.exec(QStringLiteral("BEGIN"));
    colleague.exec(QStringLiteral("LOCK TABLE Dept IN ACCESS EXCLUSIVE MODE"));
    HeldStatement held([&](int wait, widgets::ProgressWindow &window) {
        if (wait == 0)
            window.cancelButton->click();
        else
            colleague.rollBack();
    });
    searchAll(*mine);
    QCOMPARE(held.waits, 2);
    QCOMPARE(held.boxes,
             QStringList{QStringLiteral("操作已取消，没有完成。服务器：'%1'，数据库：'%2'")
                             .arg(TfrmMainInternals::connection(*mine).server()->serverName(),
                                  cards.database().name())});
    QCOMPARE(listedNames(TfrmMainInternals::query(*mine)).size(), 3);
    QCOMPARE(countPanel(*mine), QStringLiteral("3"));
}

void TestTeamCards::stoppedServerSave_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("取消") << true;
    QTest::newRow("time limit") << false;
}

// The server stops answering (SIGSTOP) while a card is saved: the window
// keeps painting before the wait window shows; 取消 ends the save at once, and
// so does the time limit without it; either way the message says so, the
// typed values stay, and nothing is written, also once the server goes on.
void TestTeamCards::stoppedServerSave()
{
    QFETCH(bool, cancel);
    pgtest::PrivateServer server;
    CardStoreFixture cards(storetest::postgresql, startCards, server.folder());
    const auto mine = openWindow(cards.cardFile());
    if (!cancel)
        TfrmMainInternals::connection(*mine).ServerWaitLimitMs = 2000;
    mine->ButMed->click();
    setField(*mine, "Name", QStringLiteral("张三丰"));
    const int backend = TfrmMainInternals::connection(*mine).backendPid();
    const QString serverName = TfrmMainInternals::connection(*mine).server()->serverName();

    // The longest time between two ticks of a timer of the UI thread until
    // the wait window shows.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    QElapsedTimer sinceCancel;
    HeldStatement held([&](int, widgets::ProgressWindow &wait) {
        longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        ticks.stop();
        if (cancel) {
            sinceCancel.start();
            wait.cancelButton->click();
        }
    });
    // Should the save not end by itself, the server goes on after a while, so
    // that the test ends: from a thread of its own, since the UI thread may
    // be the one held.
    std::promise<void> saveEnded;
    server.pause();
    std::thread lastResort([&server, ended = saveEnded.get_future()] {
        if (ended.wait_for(std::chrono::seconds(40)) == std::future_status::timeout)
            server.resume();
    });
    sinceTick.start();
    ticks.start(10);
    QElapsedTimer saving;
    saving.start();
    mine->ButSaveEdit->click();
    const qint64 savedAfter = saving.elapsed();
    const qint64 endedAfterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    saveEnded.set_value();
    lastResort.join();
    server.resume();
    qInfo("longest gap before the wait window: %lld ms; the save ended after %lld ms, %lld ms "
          "after 取消",
          longestGapMs, savedAfter, endedAfterCancel);

    QCOMPARE(held.waits, 1);
    QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
    if (cancel)
        QVERIFY2(endedAfterCancel >= 0 && endedAfterCancel < 1000,
                 qPrintable(QString::number(endedAfterCancel)));
    else
        QVERIFY2(savedAfter >= 2000 && savedAfter < 10000, qPrintable(QString::number(savedAfter)));
    const QString reason =
        cancel ? QStringLiteral("操作已取消，没有完成。")
               : QStringLiteral("数据库服务器 2 秒没有回应，程序不再等待，这次操作没有完成。"
                                "请检查网络和服务器后再试。");
    QCOMPARE(held.boxes, QStringList{QStringLiteral("名片没有保存，名片库中没有写入任何内容。\n%1"
                                                    "服务器：'%2'，数据库：'%3'\n"
                                                    "您输入的内容仍保留在窗口中，可以稍后再保存。")
                                         .arg(reason, serverName, cards.database().name())});
    QCOMPARE(TfrmMainInternals::query(*mine).state(), dataset::Query::State::Edit);
    QCOMPARE(field(*mine, "Name"), QStringLiteral("张三丰"));
    // The server goes on with the abandoned session's statement and finds no
    // one to commit it.
    QTRY_COMPARE_WITH_TIMEOUT(
        cards.rows(
            QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(backend)),
        (QList<QStringList>{{QStringLiteral("0")}}), 10000);
    QCOMPARE(column(cards.rows(cardsInOrder)).first(), QStringLiteral("张三"));
}

// 6,000 changes of 20 colleagues, each change a statement of its own, come
// while a card is being modified; once the modification is cancelled, the
// list catches up with all of them while the event loop goes on. The longest
// time between two ticks of a 10 ms timer is judged less the time the UI
// thread waited for a processor that the machine's other work held (the
// thread's run-queue wait in /proc): what remains is the program's own work
// and its waits for the server. The time on the clock is printed beside it.
void TestTeamCards::catchingUpKeepsAnswering()
{
    CardStoreFixture cards(storetest::postgresql, startCards);
    cards.exec(QStringLiteral("insert into Dept (Name, Dept, JPhone, JAddress, City, Del) "
                              "select '同事' || n, '单位', '1', '地址', '北京', '否' "
                              "from generate_series(1, 3000) n"));
    const auto mine = openWindow(cards.cardFile());
    mine->ButMed->click();
    // Cards 4 to 2003 changed twice, 1,000 added, cards 2004 to 3003 deleted.
    QStringList changes;
    for (int id = 4; id <= 2003; ++id)
        changes << QStringLiteral("update Dept set City = '天津' where ID = %1").arg(id)
                << QStringLiteral("update Dept set Fax = '%1' where ID = %1").arg(id);
    for (int id = 2004; id <= 3003; ++id)
        changes << QStringLiteral("insert into Dept (Name, Del) values ('新%1', '否')").arg(id)
                << QStringLiteral("update Dept set Del = '是' where ID = %1").arg(id);
    const qsizetype each = changes.size() / 20;
    for (int colleague = 0; colleague < 20; ++colleague)
        cards.exec(changes.mid(colleague * each, each).join(QLatin1Char(';')));
    QTRY_VERIFY_WITH_TIMEOUT(TfrmMainInternals::cards(*mine).Changes->waitingChanges() >= 4000,
                             30000);

    // Nanoseconds the UI thread has waited on a run queue.
    const auto queuedNs = [] {
        QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly))
            return qint64(0);
        return schedstat.readAll().split(' ').value(1).toLongLong();
    };
    const auto caughtUp = [&] {
        return TfrmMainInternals::cards(*mine).Changes->waitingChanges() == 0 &&
               listedNames(TfrmMainInternals::query(*mine)) ==
                   column(cards.rows(
                       QStringLiteral("select Name from Dept where Del = '否' order by ID")));
    };
    qint64 longestMs = 0;
    qint64 longestOwnMs = 0;
    QElapsedTimer sinceTick;
    qint64 queuedAtTick = queuedNs();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 gapMs = sinceTick.restart();
        const qint64 queued = queuedNs();
        longestMs = std::max(longestMs, gapMs);
        longestOwnMs = std::max(longestOwnMs, gapMs - (queued - queuedAtTick) / 1000000);
        queuedAtTick = queued;
    });
    QElapsedTimer catchingUp;
    catchingUp.start();
    sinceTick.start();
    ticks.start(10);
    mine->ButCan->click();
    QTRY_VERIFY_WITH_TIMEOUT(caughtUp(), 60000);
    ticks.stop();
    qInfo("caught up with 6,000 changes in %lld ms; longest turn of the event loop %lld ms "
          "on the clock, %lld ms less the waits for a processor",
          catchingUp.elapsed(), longestMs, longestOwnMs);
    QVERIFY2(longestOwnMs < 100, qPrintable(QString::number(longestOwnMs)));
    QCOMPARE(countPanel(*mine),
             QString::number(listedNames(TfrmMainInternals::query(*mine)).size()));
}

QTEST_MAIN(TestTeamCards)
#include "tst_teamcards.moc"
