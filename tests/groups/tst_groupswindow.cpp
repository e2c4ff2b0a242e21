// The 分组 window: 全部名片 and the groups with their numbers of live cards,
// choosing one to list its cards in the main window (and the quick find within
// them), 新建分组…, 重命名… and 删除分组…, cards dropped on a group, a damaged
// file, and a colleague's changes on a server.

#include "Application.h"
#include "BackgroundWork.h"
#include "CardGroups.h"
#include "CardKeysMime.h"
#include "CardListOrder.h"
#include "Connection.h"
#include "DataSetError.h"
#include "GroupNameWindow.h"
#include "GroupsWindow.h"
#include "GuiSupport.h"
#include "MenuItem.h"
#include "QuickFindBox.h"
#include "StopOnFailure.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using guisupport::listedNames;
using guisupport::MainWindowFixture;
using guisupport::whenShown;
using widgets::Application;

namespace {

// Cards 1 to 5, 李四 deleted; 客户 holds 张三, 李四 and 王五, VIP 赵六, and
// 同行 none.
std::vector<testsupport::Card> fiveCards()
{
    std::vector<testsupport::Card> cards;
    for (const char *name : {"张三", "李四", "王五", "赵六", "钱七"})
        cards.push_back(testsupport::card({{"Name", QString::fromUtf8(name)},
                                           {"Dept", "东方贸易"},
                                           {"JPhone", "010-1"},
                                           {"JAddress", "北京"},
                                           {"Del", name == QByteArray("李四") ? "是" : "否"}}));
    return cards;
}

const QString groups =
    QStringLiteral("insert into CardGroup (ID, Name) values (null, '客户'), (1, '客户'), "
                   "(2, '客户'), (3, '客户'), (null, 'VIP'), (4, 'VIP'), (null, '同行')");

// The rows of the window: name and number.
QStringList rows(const GroupsWindow &groupsWindow)
{
    QStringList result;
    for (int row = 0; row < groupsWindow.groupTree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = groupsWindow.groupTree->topLevelItem(row);
        result.append(item->text(0) + QLatin1Char(' ') + item->text(1));
    }
    return result;
}

void clickRow(GroupsWindow &groupsWindow, const QString &group)
{
    QTreeWidgetItem *item = groupsWindow.rowOf(group);
    QVERIFY(item);
    const QRect at = groupsWindow.groupTree->visualItemRect(item);
    QTest::mouseClick(groupsWindow.groupTree->viewport(), Qt::LeftButton, {}, at.center());
}

// Drags data over the group's row and drops it there; whether the drag was
// taken.
bool dropOn(GroupsWindow &groupsWindow, const QString &group, const QMimeData &data)
{
    const QPoint at = groupsWindow.groupTree->visualItemRect(groupsWindow.rowOf(group)).center();
    QWidget *target = groupsWindow.groupTree->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

class TestGroupsWindow : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void dropFixture() override { m_fixture.reset(); }

private slots:
    void initTestCase() { widgets::setProgressWindowDelayMs(0); }

    void opensWithTheNumbers();
    void choosingAGroupListsItsCards();
    void newRenameDelete();
    void nameTakenInOtherLetterCase();
    void droppedCardsJoinTheGroup();
    void damagedFileShowsNoGroups();
    void colleaguesChangesShow();

private:
    // The cards on the store, with the groups, and the 分组 window opened
    // with Ctrl+G once it lists them.
    GroupsWindow *open(const QString &store = storetest::sqlite);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

GroupsWindow *TestGroupsWindow::open(const QString &store)
{
    const QString table =
        store == storetest::sqlite
            ? QStringLiteral("create table CardGroup (ID INTEGER, Name TEXT NOT NULL);")
            : QString();
    m_fixture = std::make_unique<MainWindowFixture>(fiveCards(), table + groups, store);
    if (!m_fixture->show())
        return nullptr;
    TfrmMain &w = *m_fixture->window;
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    auto *groupsWindow = w.findChild<GroupsWindow *>();
    if (!groupsWindow || !QTest::qWaitForWindowExposed(groupsWindow) ||
        !QTest::qWaitFor([groupsWindow] {
            return !groupsWindow->readingGroups() &&
                   groupsWindow->groupTree->topLevelItemCount() > 0;
        }))
        return nullptr;
    return groupsWindow;
}

void TestGroupsWindow::opensWithTheNumbers()
{
    GroupsWindow *groupsWindow = open();
    QVERIFY(groupsWindow);
    TfrmMain &w = *m_fixture->window;
    QCOMPARE(rows(*groupsWindow), (QStringList{"全部名片 4", "VIP 1", "同行 0", "客户 2"}));
    QCOMPARE(groupsWindow->windowTitle(), QStringLiteral("分组"));
    // 全部名片 is what the main window lists.
    QCOMPARE(groupsWindow->groupTree->currentItem(), groupsWindow->rowOf(QString()));
    // A second Ctrl+G brings the same window forward.
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(w.findChildren<GroupsWindow *>().size(), 1);
}

// A group lists its live cards as a search does, with their number; the
// quick find narrows within them; 全部名片 lists every card again.
void TestGroupsWindow::choosingAGroupListsItsCards()
{
    GroupsWindow *groupsWindow = open();
    QVERIFY(groupsWindow);
    TfrmMain &w = *m_fixture->window;
    STOP_ON_FAILURE(clickRow(*groupsWindow, QStringLiteral("客户")));
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五"}));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("2"));

    w.openQuickFind();
    QVERIFY(w.listOrder()->findBox()->isVisible());
    w.listOrder()->findBox()->EditFind->setText(QStringLiteral("王"));
    QTRY_COMPARE(listedNames(w.cardQuery()), QStringList{"王五"});
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("1"));
    w.listOrder()->CloseFind();
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五"}));

    // Keys choose too.
    groupsWindow->groupTree->setFocus();
    QTest::keyClick(groupsWindow->groupTree, Qt::Key_Up);
    QCOMPARE(listedNames(w.cardQuery()), QStringList());
    QTest::keyClick(groupsWindow->groupTree, Qt::Key_Up);
    QCOMPARE(listedNames(w.cardQuery()), QStringList{"赵六"});
    STOP_ON_FAILURE(clickRow(*groupsWindow, QString()));
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五", "赵六", "钱七"}));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("4"));
}

void TestGroupsWindow::newRenameDelete()
{
    GroupsWindow *groupsWindow = open();
    QVERIFY(groupsWindow);
    TfrmMain &w = *m_fixture->window;
    const auto name = [](const QString &text) {
        whenShown<GroupNameWindow>([text](GroupNameWindow &window) {
            window.nameEdit->selectAll();
            guisupport::commitText(text);
            window.okButton->click();
        });
    };
    QSignalSpy shown(groupsWindow, &GroupsWindow::groupsShown);

    name(QStringLiteral(" 广交会 "));
    groupsWindow->newButton->click();
    QTRY_COMPARE(rows(*groupsWindow),
                 (QStringList{"全部名片 4", "VIP 1", "同行 0", "客户 2", "广交会 0"}));

    // A group renamed while it is listed stays listed under its new name.
    STOP_ON_FAILURE(clickRow(*groupsWindow, QStringLiteral("客户")));
    name(QStringLiteral("老客户"));
    groupsWindow->renameButton->click();
    QTRY_COMPARE(rows(*groupsWindow),
                 (QStringList{"全部名片 4", "VIP 1", "同行 0", "广交会 0", "老客户 2"}));
    QCOMPARE(w.listParameters(), QStringList{"老客户"});
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五"}));

    // Its cards stay; the list shows every card again.
    Application::instance().expectBox(
        {QStringLiteral("删除分组"),
         QStringLiteral("确实要删除分组“老客户”吗？其中的 2 张名片将不再属于这个分组，"
                        "名片本身不会被删除。"),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        QMessageBox::Yes);
    groupsWindow->deleteButton->click();
    QTRY_COMPARE(rows(*groupsWindow), (QStringList{"全部名片 4", "VIP 1", "同行 0", "广交会 0"}));
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "王五", "赵六", "钱七"}));

    // 全部名片 is no group to rename or delete.
    STOP_ON_FAILURE(clickRow(*groupsWindow, QString()));
    Application::instance().expectBox({QStringLiteral("删除分组"),
                                       QStringLiteral("请先选择一个分组。"),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    groupsWindow->deleteButton->click();
}

void TestGroupsWindow::nameTakenInOtherLetterCase()
{
    GroupsWindow *groupsWindow = open();
    QVERIFY(groupsWindow);
    Application::instance().expectBox({QStringLiteral("新建分组"),
                                       QStringLiteral("已经有分组“VIP”（不区分大小写）。"),
                                       QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    bool stayed = false;
    whenShown<GroupNameWindow>([&](GroupNameWindow &window) {
        guisupport::commitText(QStringLiteral("vip"));
        window.okButton->click();
        stayed = window.isVisible();
        window.cancelButton->click();
    });
    groupsWindow->newButton->click();
    QVERIFY(stayed);
    QCOMPARE(cardfile::groupNames(m_fixture->path()), (QStringList{"VIP", "同行", "客户"}));
}

void TestGroupsWindow::droppedCardsJoinTheGroup()
{
    GroupsWindow *groupsWindow = open();
    QVERIFY(groupsWindow);
    TfrmMain &w = *m_fixture->window;
    selectRows(w.DBGrid1, {2, 3}); // 赵六 and 钱七
    std::unique_ptr<QMimeData> dragged(w.DBGrid1->DragRows());

    QVERIFY(!dropOn(*groupsWindow, QString(), *dragged));
    QVERIFY(dropOn(*groupsWindow, QStringLiteral("VIP"), *dragged));
    QTRY_COMPARE(rows(*groupsWindow), (QStringList{"全部名片 4", "VIP 2", "同行 0", "客户 2"}));
    QCOMPARE(cardfile::groupCardIds(m_fixture->path(), QStringLiteral("VIP")),
             (std::vector<long long>{4, 5}));

    // Cards of another card file are not taken.
    std::unique_ptr<QMimeData> foreign(cardKeysMimeData(QStringLiteral("/elsewhere.mdb"), {1}));
    QVERIFY(!dropOn(*groupsWindow, QStringLiteral("同行"), *foreign));
}

void TestGroupsWindow::damagedFileShowsNoGroups()
{
    testsupport::TempCardFile file(fiveCards());
    testsupport::exec(file.path(),
                      QStringLiteral("create table CardGroup (ID INTEGER, Name TEXT NOT NULL);") +
                          groups);
    testsupport::damage(file.path());
    Application::instance().expectBox(damagedFileBox(file.path()), QMessageBox::Ok);
    TfrmMain w(file.path());
    QVERIFY(guisupport::showActive(&w));
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    auto *groupsWindow = w.findChild<GroupsWindow *>();
    QVERIFY(groupsWindow);
    QTRY_VERIFY(!groupsWindow->readingGroups() && groupsWindow->groupTree->topLevelItemCount() > 0);
    QCOMPARE(groupsWindow->groupTree->topLevelItemCount(), 1);
    QVERIFY(groupsWindow->noteLabel->isVisible());
    const QByteArray before = testsupport::fileDigest(file.path());
    Application::instance().expectBox({QStringLiteral("新建分组"),
                                       w.connection().damagedError().message(),
                                       QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    groupsWindow->newButton->click();
    QCOMPARE(testsupport::fileDigest(file.path()), before);
}

// On a server a colleague's card joining the listed group shows in the list,
// and the numbers follow.
void TestGroupsWindow::colleaguesChangesShow()
{
    GroupsWindow *groupsWindow = open(storetest::postgresql);
    QVERIFY(groupsWindow);
    TfrmMain &w = *m_fixture->window;
    STOP_ON_FAILURE(clickRow(*groupsWindow, QStringLiteral("VIP")));
    QCOMPARE(listedNames(w.cardQuery()), QStringList{"赵六"});

    m_fixture->store().exec(QStringLiteral("insert into CardGroup (ID, Name) values (5, 'VIP')"));
    QTRY_COMPARE(listedNames(w.cardQuery()), (QStringList{"赵六", "钱七"}));
    QTRY_COMPARE(rows(*groupsWindow), (QStringList{"全部名片 4", "VIP 2", "同行 0", "客户 2"}));
    m_fixture->store().exec(
        QStringLiteral("update CardGroup set Name = '伙伴' where Name = '同行'"));
    QTRY_COMPARE(rows(*groupsWindow), (QStringList{"全部名片 4", "VIP 2", "伙伴 0", "客户 2"}));
}

QTEST_MAIN(TestGroupsWindow)
#include "tst_groupswindow.moc"
