// The card menu's items over the selected cards: 加入分组… (with a new group
// named through an input method), 移出分组…, 删除选中的名片… and
// 导出选中的名片…, and their refusals while a card is being edited.

#include "Application.h"
#include "CardMenu.h"
#include "ExportWindow.h"
#include "GroupChoiceWindow.h"
#include "GroupNameWindow.h"
#include "GuiSupport.h"
#include "MenuItem.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using guisupport::MainWindowFixture;
using guisupport::whenShown;
using widgets::Application;

namespace {

std::vector<testsupport::Card> fourCards()
{
    std::vector<testsupport::Card> cards;
    for (const char *name : {"张三", "李四", "王五", "赵六"})
        cards.push_back(testsupport::card({{"Name", QString::fromUtf8(name)},
                                           {"Dept", "东方贸易"},
                                           {"JPhone", "010-1"},
                                           {"JAddress", "北京"},
                                           {"Del", "否"}}));
    return cards;
}

// Ctrl+clicks the grid's rows after the first.
void selectRowsOf(TfrmMain &window, const QList<int> &rows)
{
    selectRows(window.DBGrid1, rows);
}

QStringList checkBoxes(const GroupChoiceWindow &choice)
{
    QStringList items;
    for (int row = 0; row < choice.groupList->count(); ++row)
        items.append(choice.groupList->item(row)->text());
    return items;
}

void check(GroupChoiceWindow &choice, const QString &group)
{
    for (int row = 0; row < choice.groupList->count(); ++row)
        if (choice.groupList->item(row)->text() == group)
            choice.groupList->item(row)->setCheckState(Qt::Checked);
}

} // namespace

class TestGroupCommands : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override { m_fixture.reset(); }

private slots:
    void addToANewGroup();
    void addToGroupsRefusesNoneChecked();
    void removeFromGroups();
    void deleteSelectedCards_data();
    void deleteSelectedCards();
    void exportSelectedCards();
    void itemsRefusedWhileEditing_data();
    void itemsRefusedWhileEditing();

private:
    QStringList memberships() const
    {
        QStringList rows;
        for (const QStringList &row : m_fixture->store().rows(
                 QStringLiteral("select ID, Name from CardGroup where ID is not null order by "
                                "Name, ID")))
            rows.append(row.join(QLatin1Char(' ')));
        return rows;
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestGroupCommands::initFixture()
{
    m_fixture = std::make_unique<MainWindowFixture>(fourCards());
    QVERIFY(m_fixture->show());
}

// 新建分组… in the choice names a group through an input method; the group
// is checked at once, and 确定 makes it with the selected cards in it.
void TestGroupCommands::addToANewGroup()
{
    TfrmMain &w = *m_fixture->window;
    selectRowsOf(w, {0, 2, 3});
    QStringList offered;
    bool named = false;
    whenShown<GroupChoiceWindow>([&](GroupChoiceWindow &choice) {
        offered = checkBoxes(choice);
        QCOMPARE(choice.promptLabel->text(), QStringLiteral("把选中的 3 张名片加入这些分组："));
        whenShown<GroupNameWindow>([&](GroupNameWindow &name) {
            QCOMPARE(QApplication::focusWidget(), name.nameEdit);
            guisupport::commitText(QStringLiteral("广交会"), QStringLiteral("guangjiaohui"));
            name.okButton->click();
            named = true;
        });
        choice.newGroupButton->click();
        QCOMPARE(choice.checkedGroups(), QStringList{"广交会"});
        choice.okButton->click();
    });
    QVERIFY(chooseMenuItem(w, QStringLiteral("加入分组…")));
    QVERIFY(named);
    QCOMPARE(offered, QStringList());
    QCOMPARE(memberships(), (QStringList{"1 广交会", "3 广交会", "4 广交会"}));
    // The cards stay selected for the next command.
    QCOMPARE(w.selectedCardIds(), (std::vector<qint64>{1, 3, 4}));
}

void TestGroupCommands::addToGroupsRefusesNoneChecked()
{
    TfrmMain &w = *m_fixture->window;
    m_fixture->store().exec(QStringLiteral("create table CardGroup (ID INTEGER, Name TEXT NOT "
                                           "NULL); insert into CardGroup values (null, '客户')"));
    Application::instance().expectBox({QStringLiteral("加入分组"),
                                       QStringLiteral("请勾选至少一个分组。"),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    QStringList offered;
    whenShown<GroupChoiceWindow>([&](GroupChoiceWindow &choice) {
        offered = checkBoxes(choice);
        choice.okButton->click();
        QVERIFY(choice.isVisible());
        choice.cancelButton->click();
    });
    QVERIFY(chooseMenuItem(w, QStringLiteral("加入分组…")));
    QCOMPARE(offered, QStringList{"客户"});
    QCOMPARE(memberships(), QStringList());
}

// Only the groups that hold a selected card are offered.
void TestGroupCommands::removeFromGroups()
{
    TfrmMain &w = *m_fixture->window;
    m_fixture->store().exec(
        QStringLiteral("create table CardGroup (ID INTEGER, Name TEXT NOT NULL); "
                       "insert into CardGroup values (null, '客户'), (1, '客户'), (2, '客户'), "
                       "(null, '同行'), (2, '同行'), (null, '政府'), (4, '政府')"));
    selectRowsOf(w, {0, 1});
    QStringList offered;
    whenShown<GroupChoiceWindow>([&](GroupChoiceWindow &choice) {
        offered = checkBoxes(choice);
        QVERIFY(!choice.newGroupButton->isVisible());
        check(choice, QStringLiteral("客户"));
        choice.okButton->click();
    });
    QVERIFY(chooseMenuItem(w, QStringLiteral("移出分组…")));
    QCOMPARE(offered, (QStringList{"同行", "客户"}));
    QCOMPARE(memberships(), (QStringList{"2 同行", "4 政府"}));
    QCOMPARE(testsupport::rows(m_fixture->path(), QStringLiteral("select count(*) from Dept where "
                                                                 "Del = '否'")),
             QList<QStringList>{{"4"}});
}

void TestGroupCommands::deleteSelectedCards_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// The cards are marked deleted in one go and leave the list; 删除 still means
// the current card.
void TestGroupCommands::deleteSelectedCards()
{
    QFETCH(bool, yes);
    TfrmMain &w = *m_fixture->window;
    selectRowsOf(w, {1, 3});
    Application::instance().expectBox(
        {QStringLiteral("删除选中的名片"), QStringLiteral("确实要删除选中的 2 张名片吗？"),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        yes ? QMessageBox::Yes : QMessageBox::No);
    QVERIFY(chooseMenuItem(w, QStringLiteral("删除选中的名片…")));
    const QString flags =
        testsupport::rows(m_fixture->path(), QStringLiteral("select group_concat(Del, '') from "
                                                            "(select Del from Dept order by ID)"))
            .at(0)
            .at(0);
    QCOMPARE(flags, yes ? QStringLiteral("否是否是") : QStringLiteral("否否否否"));
    const QStringList listed =
        yes ? QStringList{"张三", "王五"} : QStringList{"张三", "李四", "王五", "赵六"};
    QCOMPARE(guisupport::listedNames(w.cardQuery()), listed);
    QCOMPARE(w.StatusBar1->panelText(6), yes ? QStringLiteral("2") : QStringLiteral("4"));
}

void TestGroupCommands::exportSelectedCards()
{
    TfrmMain &w = *m_fixture->window;
    selectRowsOf(w, {3, 1});
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("选中.csv"));
    Application::instance().expectFileDialog(
        {widgets::FileDialogContent::Kind::Save, QStringLiteral("导出选中的名片"),
         ExportWindow::fileTypes(), QString(), true, QFileInfo(m_fixture->path()).absolutePath()},
        {target});
    Application::instance().expectBox({QStringLiteral("导出选中的名片"),
                                       QStringLiteral("导出了 2 张名片到 '%1'。").arg(target),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    QString counted;
    whenShown<ExportWindow>([&](ExportWindow &exportWindow) {
        counted = exportWindow.LabCards->text();
        QVERIFY(!exportWindow.ChkListed->isVisible());
        exportWindow.ButExport->click();
    });
    QVERIFY(chooseMenuItem(w, QStringLiteral("导出选中的名片…")));
    QCOMPARE(counted, QStringLiteral("选中了 2 张名片"));
    const QStringList lines =
        QString::fromUtf8(testsupport::fileBytes(target)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4); // the header, two cards, the empty rest
    QVERIFY(lines.at(1).startsWith(QStringLiteral("李四,")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("赵六,")));
}

void TestGroupCommands::itemsRefusedWhileEditing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("adding");
    for (const char *item :
         {"分组…", "加入分组…", "移出分组…", "删除选中的名片…", "导出选中的名片…"}) {
        QTest::addRow("%s while adding", item) << QString::fromUtf8(item) << true;
        QTest::addRow("%s while modifying", item) << QString::fromUtf8(item) << false;
    }
}

void TestGroupCommands::itemsRefusedWhileEditing()
{
    QFETCH(QString, item);
    QFETCH(bool, adding);
    TfrmMain &w = *m_fixture->window;
    selectRowsOf(w, {0, 1});
    (adding ? w.ButNew : w.ButMed)->click();
    guisupport::typeText(QStringLiteral("孙八"));
    const QByteArray before = testsupport::fileDigest(m_fixture->path());
    Application::instance().expectBox(
        {commandCaption(item), QStringLiteral("主窗口中有正在编辑的名片，请先保存或取消，再查询。"),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    QVERIFY(chooseMenuItem(w, item));
    QVERIFY(w.cardBeingEdited());
    QCOMPARE(w.DBEName->text(), QStringLiteral("孙八"));
    QCOMPARE(w.findChildren<QDialog *>().size(), 0);
    QVERIFY(!w.findChild<QWidget *>(QStringLiteral("GroupsWindow")));
    QCOMPARE(testsupport::fileDigest(m_fixture->path()), before);
}

QTEST_MAIN(TestGroupCommands)
#include "tst_groupcommands.moc"
