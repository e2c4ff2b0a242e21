// 查找重复名片 and its merge view: the groups with the card each keeps, the
// field choices, the other cards marked deleted and then restored.

#include "Application.h"
#include "DeletedCardsWindow.h"
#include "DuplicatesModel.h"
#include "DuplicatesWindow.h"
#include "GuiSupport.h"
#include "MenuItem.h"
#include "MergeWindow.h"
#include "StopOnFailure.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QtTest>
#include <memory>

using guisupport::listedNames;
using guisupport::MainWindowFixture;
using testsupport::card;
using testsupport::rows;
using widgets::Application;

namespace {

// Two groups: 张三 (cards 1, 2 and 4: a phone in common, the same mobile) and
// 王五 (cards 5 and 6: one e-mail address in two letter cases); 李四 alone.
std::vector<testsupport::Card> cards()
{
    return {
        card({{"Name", "张三"},
              {"Dept", "甲公司"},
              {"JPhone", "010-6275 1234"},
              {"JAddress", "甲路"},
              {"Del", "否"}}),
        card({{"Name", "张三"},
              {"Dept", "乙公司"},
              {"JPhone", "01062751234"},
              {"JAddress", "乙路"},
              {"Moblio", "13901012345"},
              {"City", "北京"},
              {"Del", "否"}}),
        card({{"Name", "李四"}, {"Dept", "丁公司"}, {"Del", "否"}}),
        card({{"Name", "张三"},
              {"Moblio", "13901012345"},
              {"E_Mail", "zs@example.com"},
              {"Del", "否"}}),
        card({{"Name", "王五"}, {"Dept", "丙公司"}, {"E_Mail", "ww@example.com"}, {"Del", "否"}}),
        card({{"Name", "王五"}, {"E_Mail", "WW@example.com"}, {"Del", "否"}})};
}

const QString cardColumns =
    QStringLiteral("select ID, Name, Dept, JPhone, JAddress, City, Moblio, E_Mail, Del from Dept "
                   "order by ID");

QList<QStringList> tableRows(const QAbstractItemModel &model)
{
    QList<QStringList> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList values;
        for (int column = 0; column < 3; ++column)
            values.append(model.index(row, column).data().toString());
        result.append(values);
    }
    return result;
}

int rowOfKey(const QAbstractItemModel &model, const QString &key)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, DuplicatesModel::KeyColumn).data().toString() == key)
            return row;
    return -1;
}

} // namespace

using Choices = QList<QPair<QString, QString>>;

class TestDuplicatesWindow : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void groupsKeepTheFullestCard();
    void merge_data();
    void merge();
    void cancelledMergeWritesNothing();
    void noDuplicates();

private:
    DuplicatesWindow *openWindow();
    // Opens the merge view of the group of the card with that key.
    MergeWindow *openMerge(DuplicatesWindow *window, const QString &key);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestDuplicatesWindow::initFixture()
{
    m_fixture = std::make_unique<MainWindowFixture>(cards());
    QVERIFY(m_fixture->show());
}

void TestDuplicatesWindow::dropFixture()
{
    m_fixture.reset();
}

DuplicatesWindow *TestDuplicatesWindow::openWindow()
{
    if (!chooseMenuItem(*m_fixture->window, QStringLiteral("查找重复名片…")))
        return nullptr;
    auto *window = m_fixture->window->findChild<DuplicatesWindow *>();
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

MergeWindow *TestDuplicatesWindow::openMerge(DuplicatesWindow *window, const QString &key)
{
    window->cardTable->setCurrentIndex(
        window->model()->index(rowOfKey(*window->model(), key), DuplicatesModel::KeyColumn));
    window->mergeButton->click();
    auto *merge = window->findChild<MergeWindow *>();
    if (merge && !QTest::qWaitForWindowExposed(merge))
        return nullptr;
    return merge;
}

void TestDuplicatesWindow::groupsKeepTheFullestCard()
{
    DuplicatesWindow *window = openWindow();
    QVERIFY(window);
    QCOMPARE(tableRows(*window->model()), (QList<QStringList>{{"1", "保留", "5"},
                                                              {"1", "", "6"},
                                                              {"2", "", "1"},
                                                              {"2", "保留", "2"},
                                                              {"2", "", "4"}}));
    QCOMPARE(window->summaryLabel->text(),
             QStringLiteral("2 组可能重复的名片，共 5 张。每组中标为“保留”的名片在合并后保留。"));
    window->cardTable->setCurrentIndex(window->model()->index(4, DuplicatesModel::KeyColumn));
    window->keepButton->click();
    QCOMPARE(tableRows(*window->model()).mid(2),
             (QList<QStringList>{{"2", "", "1"}, {"2", "", "2"}, {"2", "保留", "4"}}));
}

void TestDuplicatesWindow::merge_data()
{
    QTest::addColumn<QString>("kept");     // the key of the card kept, empty: the default
    QTest::addColumn<Choices>("choices");  // field caption, value chosen
    QTest::addColumn<QStringList>("card"); // the kept card afterwards

    QTest::newRow("defaults: empty fields take the first value found")
        << QString() << Choices{}
        << QStringList{"2",    "张三",        "乙公司",         "01062751234", "乙路",
                       "北京", "13901012345", "zs@example.com", "否"};
    QTest::newRow("values chosen where the cards differ")
        << QString() << Choices{{"单位名称", "甲公司（ID 1）"}, {"单位地址", "甲路（ID 1）"}}
        << QStringList{"2",    "张三",        "甲公司",         "01062751234", "甲路",
                       "北京", "13901012345", "zs@example.com", "否"};
    QTest::newRow("another card kept")
        << "1" << Choices{{"办公电话", "01062751234（ID 2）"}}
        << QStringList{"1",    "张三",        "甲公司",         "01062751234", "甲路",
                       "北京", "13901012345", "zs@example.com", "否"};
}

void TestDuplicatesWindow::merge()
{
    QFETCH(QString, kept);
    QFETCH(Choices, choices);
    QFETCH(QStringList, card);
    TfrmMain &w = *m_fixture->window;
    DuplicatesWindow *window = openWindow();
    QVERIFY(window);
    if (!kept.isEmpty()) {
        window->cardTable->setCurrentIndex(
            window->model()->index(rowOfKey(*window->model(), kept), DuplicatesModel::KeyColumn));
        window->keepButton->click();
    }
    MergeWindow *merge = openMerge(window, QStringLiteral("4"));
    QVERIFY(merge);
    for (const auto &[caption, value] : choices) {
        QComboBox *box = nullptr;
        for (QComboBox *candidate : merge->fieldTable->findChildren<QComboBox *>())
            if (candidate->accessibleName() == caption)
                box = candidate;
        QVERIFY2(box, qPrintable(caption));
        const int index = box->findText(value);
        QVERIFY2(index >= 0, qPrintable(value));
        box->setCurrentIndex(index);
    }

    merge->mergeButton->click();

    const QString keptKey = card.first();
    for (const QStringList &row : rows(m_fixture->path(), cardColumns)) {
        if (row.first() == keptKey)
            QCOMPARE(row, card);
        else if (QStringList{"1", "2", "4"}.contains(row.first()))
            QCOMPARE(row.last(), QStringLiteral("是"));
        else
            QCOMPARE(row.last(), QStringLiteral("否"));
    }
    QCOMPARE(tableRows(*window->model()), (QList<QStringList>{{"1", "保留", "5"}, {"1", "", "6"}}));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("4"));

    // The merged cards come back through 已删除的名片.
    window->close();
    QVERIFY(chooseMenuItem(w, QStringLiteral("已删除的名片…")));
    auto *deleted = w.findChild<DeletedCardsWindow *>();
    QVERIFY(deleted);
    deleted->restoreAllButton->click();
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("6"));
    QCOMPARE(rows(m_fixture->path(), QStringLiteral("select count(*) from Dept where Del = '否'")),
             (QList<QStringList>{{"6"}}));
}

void TestDuplicatesWindow::cancelledMergeWritesNothing()
{
    DuplicatesWindow *window = openWindow();
    QVERIFY(window);
    const QByteArray before = testsupport::fileDigest(m_fixture->path());
    MergeWindow *merge = openMerge(window, QStringLiteral("5"));
    QVERIFY(merge);
    QVERIFY(merge->choiceBox(cardfile::column::E_Mail));
    QVERIFY(!merge->choiceBox(cardfile::column::Name));
    merge->cancelButton->click();
    QCOMPARE(testsupport::fileDigest(m_fixture->path()), before);
    QCOMPARE(window->model()->rowCount(), 5);
}

void TestDuplicatesWindow::noDuplicates()
{
    testsupport::exec(m_fixture->path(),
                      QStringLiteral("update Dept set Del = '是' where ID <> 1"));
    Application::instance().expectBox({QStringLiteral("查找重复名片"),
                                       QStringLiteral("没有找到可能重复的名片。"),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    QVERIFY(chooseMenuItem(*m_fixture->window, QStringLiteral("查找重复名片…")));
    QVERIFY(!m_fixture->window->findChild<DuplicatesWindow *>());
}

QTEST_MAIN(TestDuplicatesWindow)
#include "tst_duplicateswindow.moc"
