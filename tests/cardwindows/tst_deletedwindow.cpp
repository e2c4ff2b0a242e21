// 已删除的名片: restore of the selected cards and of all, permanent removal
// behind its confirmation (on a card file and on a server, which it names),
// the main list after each change, and the refusals.

#include "Application.h"
#include "CardRowsModel.h"
#include "CardStoreFixture.h"
#include "Connection.h"
#include "DeletedCardsWindow.h"
#include "FaultVfs.h"
#include "GuiSupport.h"
#include "MenuItem.h"
#include "StopOnFailure.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>

using guisupport::listedNames;
using guisupport::MainWindowFixture;
using storetest::CardStoreFixture;
using testsupport::card;
using widgets::Application;
using widgets::MessageBoxContent;

namespace {

// Three live cards, then 赵六 (deleted), 钱七 (an empty mark), 孙八 (deleted).
std::vector<testsupport::Card> sixCards()
{
    std::vector<testsupport::Card> cards = testsupport::threeLiveCards();
    cards.push_back(card({{"Name", "赵六"}, {"Dept", "丁公司"}, {"Del", "是"}}));
    cards.push_back(card({{"Name", "钱七"}, {"Del", ""}}));
    cards.push_back(card({{"Name", "孙八"}, {"Del", "是"}}));
    return cards;
}

QStringList flags(const CardStoreFixture &cards)
{
    QStringList result;
    for (const QStringList &row : cards.rows(QStringLiteral("select Del from Dept order by ID")))
        result.append(row.first());
    return result;
}

QStringList keys(const CardStoreFixture &cards)
{
    QStringList result;
    for (const QStringList &row : cards.rows(QStringLiteral("select ID from Dept order by ID")))
        result.append(row.first());
    return result;
}

// What is stored: a file's bytes, a server's rows.
QByteArray stored(const CardStoreFixture &cards)
{
    return cards.isServer() ? cards.dump().toUtf8() : testsupport::fileDigest(cards.cardFile());
}

// The confirmation names a team card store by its server and database.
MessageBoxContent purgeConfirmation(int count, const QString &teamStore)
{
    return {QStringLiteral("永久删除"),
            QStringLiteral("确实要把选中的 %1 张名片从%2中永久删除吗？此操作无法撤销，"
                           "删除后不能再恢复。")
                .arg(count)
                .arg(teamStore.isEmpty() ? QStringLiteral("名片文件")
                                         : QStringLiteral("团队名片库 '%1' ").arg(teamStore)),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
}

} // namespace

class TestDeletedWindow : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void listsTheDeletedCards();
    void restoreSelected();
    void restoreAll();
    void purge_data();
    void purge();
    void nothingSelected();
    void changedElsewhere_data();
    void changedElsewhere();
    void manyDeletedCards();

private:
    // Opens the window through the card menu.
    DeletedCardsWindow *openWindow();
    // The main window lists these names and counts them.
    void checkMainList(const QStringList &names);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestDeletedWindow::initFixture()
{
    m_fixture =
        std::make_unique<MainWindowFixture>(sixCards(), QString(), storetest::currentStore());
    QVERIFY(m_fixture->show());
}

void TestDeletedWindow::dropFixture()
{
    m_fixture.reset();
}

DeletedCardsWindow *TestDeletedWindow::openWindow()
{
    if (!chooseMenuItem(*m_fixture->window, QStringLiteral("已删除的名片…")))
        return nullptr;
    auto *window = m_fixture->window->findChild<DeletedCardsWindow *>();
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

void TestDeletedWindow::checkMainList(const QStringList &names)
{
    TfrmMain &w = *m_fixture->window;
    QCOMPARE(listedNames(w.cardQuery()), names);
    QCOMPARE(w.StatusBar1->panelText(6), QString::number(names.size()));
}

void TestDeletedWindow::listsTheDeletedCards()
{
    DeletedCardsWindow *window = openWindow();
    QVERIFY(window);
    QVERIFY(window->isModal());
    QCOMPARE(window->countLabel->text(), QStringLiteral("已删除的名片：3 张"));
    QStringList headers;
    QStringList first;
    for (int column = 0; column < window->model()->columnCount(); ++column) {
        headers.append(window->model()->headerData(column, Qt::Horizontal).toString());
        first.append(window->model()->index(0, column).data().toString());
    }
    QCOMPARE(headers, (QStringList{"ID", "姓名", "单位名称", "办公电话", "移动电话", "删除标记"}));
    QCOMPARE(first, (QStringList{"4", "赵六", "丁公司", "", "", "是"}));
    QCOMPARE(window->model()->index(1, 5).data().toString(), QString());
}

void TestDeletedWindow::restoreSelected()
{
    DeletedCardsWindow *window = openWindow();
    QVERIFY(window);
    selectRows(window->cardTable, {0, 1});

    window->restoreButton->click();

    QCOMPARE(flags(m_fixture->store()), (QStringList{"否", "否", "否", "否", "否", "是"}));
    QCOMPARE(window->model()->rowCount(), 1);
    QCOMPARE(window->countLabel->text(), QStringLiteral("已删除的名片：1 张"));
    STOP_ON_FAILURE(checkMainList({"张三", "李四", "王五", "赵六", "钱七"}));
}

void TestDeletedWindow::restoreAll()
{
    DeletedCardsWindow *window = openWindow();
    QVERIFY(window);

    window->restoreAllButton->click();

    // The card with the empty mark is restored by selecting it.
    QCOMPARE(flags(m_fixture->store()), (QStringList{"否", "否", "否", "否", "", "否"}));
    QCOMPARE(window->model()->rowCount(), 1);
    STOP_ON_FAILURE(checkMainList({"张三", "李四", "王五", "赵六", "孙八"}));
}

void TestDeletedWindow::purge_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("left");

    const QStringList all{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("two, confirmed") << QList<int>{0, 2} << true << QStringList{"1", "2", "3", "5"};
    QTest::newRow("one, confirmed")
        << QList<int>{1} << true << QStringList{"1", "2", "3", "4", "6"};
    QTest::newRow("not confirmed") << QList<int>{0, 1, 2} << false << all;
    storetest::newRow(storetest::postgresql, "two, confirmed")
        << QList<int>{0, 2} << true << QStringList{"1", "2", "3", "5"};
    storetest::newRow(storetest::postgresql, "not confirmed")
        << QList<int>{0, 1, 2} << false << all;
}

void TestDeletedWindow::purge()
{
    QFETCH(QList<int>, selected);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, left);
    DeletedCardsWindow *window = openWindow();
    QVERIFY(window);
    selectRows(window->cardTable, selected);
    const QByteArray before = stored(m_fixture->store());
    TfrmMain &main = *m_fixture->window;
    const QString teamStore =
        main.connection().isServer() ? main.connection().databasePath() : QString();
    QVERIFY(m_fixture->store().isServer() != teamStore.isEmpty());
    QVERIFY(!teamStore.contains(QLatin1String("host=")));
    Application::instance().expectBox(purgeConfirmation(int(selected.size()), teamStore),
                                      confirmed ? QMessageBox::Yes : QMessageBox::No);

    window->purgeButton->click();

    QCOMPARE(keys(m_fixture->store()), left);
    QCOMPARE(window->model()->rowCount(), int(left.size()) - 3);
    if (!confirmed)
        QCOMPARE(stored(m_fixture->store()), before);
    STOP_ON_FAILURE(checkMainList({"张三", "李四", "王五"}));
}

void TestDeletedWindow::nothingSelected()
{
    DeletedCardsWindow *window = openWindow();
    QVERIFY(window);
    window->cardTable->clearSelection();
    const QByteArray before = testsupport::fileDigest(m_fixture->path());
    for (const QString &caption : {QStringLiteral("恢复"), QStringLiteral("永久删除")})
        Application::instance().expectBox({caption, QStringLiteral("请先选择名片。"),
                                           QMessageBox::Information, QMessageBox::Ok,
                                           QMessageBox::Ok},
                                          QMessageBox::Ok);

    window->restoreButton->click();
    window->purgeButton->click();

    QCOMPARE(testsupport::fileDigest(m_fixture->path()), before);
}

void TestDeletedWindow::changedElsewhere_data()
{
    storetest::addStoreRows();
}

// A card restored elsewhere after the list was read: neither restoring nor
// removing it writes anything, and the box says who may have changed it.
void TestDeletedWindow::changedElsewhere()
{
    DeletedCardsWindow *window = openWindow();
    QVERIFY(window);
    const CardStoreFixture &store = m_fixture->store();
    const QString who = store.isServer() ? QStringLiteral("可能同事改了团队名片库")
                                         : QStringLiteral("可能另一个程序改了名片文件");
    const QString teamStore =
        store.isServer() ? m_fixture->window->connection().databasePath() : QString();

    store.exec(QStringLiteral("update Dept set Del = '否' where ID = 4"));
    selectRows(window->cardTable, {0});
    Application::instance().expectBox(
        {QStringLiteral("恢复"),
         QStringLiteral("名片 4 已经不是已删除的名片（%1），没有恢复任何名片。列表已经重新读取。")
             .arg(who),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    window->restoreButton->click();
    QCOMPARE(flags(store), (QStringList{"否", "否", "否", "否", "", "是"}));
    QCOMPARE(window->model()->rowCount(), 2);

    store.exec(QStringLiteral("update Dept set Del = '否' where ID = 6"));
    selectRows(window->cardTable, {1});
    Application::instance().expectBox(purgeConfirmation(1, teamStore), QMessageBox::Yes);
    Application::instance().expectBox(
        {QStringLiteral("永久删除"),
         QStringLiteral("名片 6 已经不是已删除的名片（%1），没有删除任何名片。列表已经重新读取。")
             .arg(who),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    window->purgeButton->click();
    QCOMPARE(keys(store), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(flags(store), (QStringList{"否", "否", "否", "否", "", "否"}));
}

// Fifty thousand deleted cards open at once and restore in one go; the view
// reads only the cells it shows.
void TestDeletedWindow::manyDeletedCards()
{
    testsupport::exec(m_fixture->path(),
                      QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                     "from n where i < 50000) insert into Dept (Name, Del) "
                                     "select '删' || i, '是' from n"));
    QElapsedTimer timer;
    timer.start();
    DeletedCardsWindow *window = openWindow();
    QVERIFY(window);
    qInfo("opening the window over 50,003 deleted cards took %lld ms", timer.elapsed());
    QCOMPARE(window->model()->rowCount(), 50003);
    window->cardTable->selectAll();
    window->restoreButton->click();
    QCOMPARE(window->model()->rowCount(), 0);
    QCOMPARE(m_fixture->window->StatusBar1->panelText(6), QStringLiteral("50006"));
}

QTEST_MAIN(TestDeletedWindow)
#include "tst_deletedwindow.moc"
