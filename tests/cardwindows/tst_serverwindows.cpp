// The card menu's whole-file commands on a team's cards on a server: each
// opens its window and does its work on the server's table, as on a file, and
// a window that names the card file names the server and the database.

#include "Application.h"
#include "CardRowsModel.h"
#include "CheckWindow.h"
#include "Connection.h"
#include "DeletedCardsWindow.h"
#include "DuplicatesModel.h"
#include "DuplicatesWindow.h"
#include "ExportWindow.h"
#include "GuiSupport.h"
#include "ImportWindow.h"
#include "MenuItem.h"
#include "MergeWindow.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using guisupport::listedNames;
using guisupport::whenShown;
using testsupport::card;
using widgets::Application;
using widgets::FileDialogContent;

namespace {

// 张三 twice with one mobile number, 李四 in 北京, 王五 deleted.
std::vector<testsupport::Card> teamCards()
{
    return {card({{"Name", "张三"}, {"Dept", "甲公司"}, {"Moblio", "13901012345"}, {"Del", "否"}}),
            card({{"Name", "张三"},
                  {"JPhone", "010-1234"},
                  {"Moblio", "139 0101 2345"},
                  {"City", "北京"},
                  {"Del", "否"}}),
            card({{"Name", "李四"}, {"City", "北京"}, {"Del", "否"}}),
            card({{"Name", "王五"}, {"Del", "是"}})};
}

} // namespace

class TestServerWindows : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void deletedCards();
    void duplicatesAndMerge();
    void mergeAfterAColleague();
    void check();
    void import();
    void exportListed();

private:
    QStringList flags() const;

    std::unique_ptr<testsupport::TempCardStore> m_cards;
    std::unique_ptr<TfrmMain> m_window;
};

void TestServerWindows::initFixture()
{
    m_cards =
        std::make_unique<testsupport::TempCardStore>(QStringLiteral("postgresql"), teamCards());
    m_window = std::make_unique<TfrmMain>(m_cards->path());
    QVERIFY(guisupport::showActive(m_window.get()));
}

void TestServerWindows::dropFixture()
{
    m_window.reset();
    m_cards.reset();
}

QStringList TestServerWindows::flags() const
{
    QStringList result;
    for (const QStringList &row : m_cards->rows(QStringLiteral("select Del from Dept order by ID")))
        result.append(row.first());
    return result;
}

void TestServerWindows::deletedCards()
{
    QVERIFY(chooseMenuItem(*m_window, QStringLiteral("已删除的名片…")));
    auto *window = m_window->findChild<DeletedCardsWindow *>();
    QVERIFY(window);
    QCOMPARE(window->countLabel->text(), QStringLiteral("已删除的名片：1 张"));
    QCOMPARE(window->model()->index(0, 1).data().toString(), QStringLiteral("王五"));

    window->restoreAllButton->click();

    QCOMPARE(flags(), (QStringList{"否", "否", "否", "否"}));
    QCOMPARE(window->model()->rowCount(), 0);
    QCOMPARE(listedNames(m_window->cardQuery()), (QStringList{"张三", "张三", "李四", "王五"}));
}

void TestServerWindows::duplicatesAndMerge()
{
    QVERIFY(chooseMenuItem(*m_window, QStringLiteral("查找重复名片…")));
    auto *window = m_window->findChild<DuplicatesWindow *>();
    QVERIFY(window);
    QCOMPARE(window->model()->rowCount(), 2);
    window->cardTable->setCurrentIndex(window->model()->index(0, DuplicatesModel::KeyColumn));
    window->mergeButton->click();
    auto *merge = window->findChild<MergeWindow *>();
    QVERIFY(merge);

    merge->mergeButton->click();

    // The fuller card 2 is kept and takes 甲公司; card 1 is marked deleted.
    QCOMPARE(
        m_cards->rows(QStringLiteral("select ID, Name, Dept, JPhone, City, Del from Dept "
                                     "where Name = '张三' order by ID")),
        (QList<QStringList>{{"1", "张三", "甲公司", testsupport::null, testsupport::null, "是"},
                            {"2", "张三", "甲公司", "010-1234", "北京", "否"}}));
    QCOMPARE(listedNames(m_window->cardQuery()), (QStringList{"张三", "李四"}));
}

// A colleague deletes a card of the group while the merge view is open: the
// merge writes nothing, and the boxes blame a colleague, not another program.
void TestServerWindows::mergeAfterAColleague()
{
    QVERIFY(chooseMenuItem(*m_window, QStringLiteral("查找重复名片…")));
    auto *window = m_window->findChild<DuplicatesWindow *>();
    QVERIFY(window);
    window->cardTable->setCurrentIndex(window->model()->index(0, DuplicatesModel::KeyColumn));
    window->mergeButton->click();
    auto *merge = window->findChild<MergeWindow *>();
    QVERIFY(merge);

    m_cards->exec(QStringLiteral("update Dept set Del = '是' where ID = 1"));
    const QByteArray before = m_cards->digest();
    Application::instance().expectBox(
        {QStringLiteral("合并名片"),
         QStringLiteral("名片 1 已经不在列出的名片中（可能同事改了团队名片库），"
                        "没有合并。请关闭窗口后再查找一次重复名片。"),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    merge->mergeButton->click();
    QCOMPARE(m_cards->digest(), before);
    merge->close();

    m_cards->exec(QStringLiteral("delete from Dept where ID = 1"));
    Application::instance().expectBox(
        {QStringLiteral("合并名片"),
         QStringLiteral("这一组中有名片已经不在团队名片库中（可能同事改了团队名片库），"
                        "没有合并。请关闭窗口后再查找一次重复名片。"),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    window->mergeButton->click();
    QCOMPARE(flags(), (QStringList{"否", "否", "是"}));
}

void TestServerWindows::check()
{
    m_cards->exec(QStringLiteral("insert into Dept (Name, Del) values ('赵六', 'x')"));

    QVERIFY(chooseMenuItem(*m_window, QStringLiteral("检查名片文件…")));
    auto *window = m_window->findChild<CheckWindow *>();
    QVERIFY(window);

    QCOMPARE(
        window->summaryLabel->text(),
        QStringLiteral("团队名片库 '%1' 有 1 个问题。").arg(m_window->connection().databasePath()));
    QVERIFY(!window->summaryLabel->text().contains(QLatin1String("host=")));
    QVERIFY(window->recoverButton->isHidden());
    QCOMPARE(window->problemList->model()->index(0, 0).data().toString(),
             QStringLiteral("名片 ID 5：删除标记是“x”，既不是“否”也不是“是”"));
}

void TestServerWindows::import()
{
    const QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("cards.csv"));
    testsupport::writeFile(source, QStringLiteral("姓名,经营范围\n赵六,上海\n"
                                                  "O'Brien,'); drop table Dept; --\n")
                                       .toUtf8());
    Application::instance().expectFileDialog(
        {FileDialogContent::Kind::OpenMany,
         QStringLiteral("导入名片"),
         {QStringLiteral("名片文件 (*.csv *.vcf *.txt)"), QStringLiteral("所有文件 (*)")},
         QString(),
         true,
         QString()},
        {source});
    Application::instance().expectBox({QStringLiteral("导入名片"),
                                       QStringLiteral("导入了 2 张名片，拒绝了 0 张。"),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    whenShown<ImportWindow>([](ImportWindow &window) { window.ButImport->click(); });

    QVERIFY(chooseMenuItem(*m_window, QStringLiteral("导入名片…")));

    QCOMPARE(
        m_cards->rows(QStringLiteral("select Name, Des, Del from Dept where ID > 4 "
                                     "order by ID")),
        (QList<QStringList>{{"赵六", "上海", "否"}, {"O'Brien", "'); drop table Dept; --", "否"}}));
    QCOMPARE(m_window->StatusBar1->panelText(6), QStringLiteral("5"));
}

// The cards a search lists, with its parameter, are the ones exported.
void TestServerWindows::exportListed()
{
    m_window->listCards(QStringLiteral("select * from Dept where del='否' and City=$1"),
                        {QStringLiteral("北京")});
    const QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("out.csv"));
    Application::instance().expectFileDialog({FileDialogContent::Kind::Save,
                                              QStringLiteral("导出名片"), ExportWindow::fileTypes(),
                                              QString(), true, QString()},
                                             {target});
    Application::instance().expectBox({QStringLiteral("导出名片"),
                                       QStringLiteral("导出了 2 张名片到 '%1'。").arg(target),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    whenShown<ExportWindow>([](ExportWindow &window) {
        QVERIFY(window.ChkListed->isChecked());
        window.ButExport->click();
    });

    QVERIFY(chooseMenuItem(*m_window, QStringLiteral("导出名片…")));

    const QString text = QString::fromUtf8(testsupport::fileBytes(target));
    QVERIFY(text.contains(QStringLiteral("李四")));
    QVERIFY(text.contains(QStringLiteral("010-1234")));
    QVERIFY(!text.contains(QStringLiteral("甲公司")));
}

QTEST_MAIN(TestServerWindows)
#include "tst_serverwindows.moc"
