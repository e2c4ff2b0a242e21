// An old program's Access card file, at start-up or picked with 打开名片文件…:
// converted on 是 and listed, kept as it was on 否 or a failure.

#include "AccessSamples.h"
#include "Application.h"
#include "CardStore.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

using testsupport::fileDigest;
using widgets::Application;

namespace {

QString nwind()
{
    return accesssamples::path(QStringLiteral("nwind.mdb"));
}

widgets::MessageBoxContent question(const QString &text)
{
    return {Application::instance().Title(), text, QMessageBox::Question,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
}

// Northwind's customers have 174 values too long for their card columns.
widgets::MessageBoxContent cutsBox(const QString &backupName)
{
    return {Application::instance().Title(),
            QStringLiteral("有 174 个值超过了新格式的字段长度，已截短。完整的值仍保存在 %1 中。")
                .arg(backupName),
            QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok};
}

const QString startQuestion =
    QStringLiteral("这是旧版程序的 Access 名片文件，是否转换为新格式？转换后原文件保存为 "
                   "crm.mdb.access-backup。");

int cardsIn(const QString &path)
{
    return testsupport::rows(path, QStringLiteral("SELECT count(*) FROM Dept")).at(0).at(0).toInt();
}

} // namespace

class TestAccessConversion : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void initTestCase();
    void yesConvertsAndOpens();
    void noGivesTheOldMessage();
    void readOnlyFolderLeavesTheOldFile();
    void openCardFileOffersConversion();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    // The program's card file, a copy of nwind.mdb.
    QString m_path;
    QString m_backup;
    std::unique_ptr<TfrmMain> m_window;
};

void TestAccessConversion::initTestCase()
{
    SKIP_WITHOUT_ACCESS_SAMPLE("nwind.mdb");
    // No program here writes an Access file with the old program's table
    // Dept: the sample's customers stand in for it.
    qputenv("NAMECARDS_TEST_ACCESS_TABLE", "Customers");
}

void TestAccessConversion::initFixture()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_path = store::cardFilePath(m_folder->filePath(QStringLiteral("namecards")));
    m_backup = m_path + QStringLiteral(".access-backup");
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    QVERIFY(QFile::copy(nwind(), m_path));
}

void TestAccessConversion::dropFixture()
{
    m_window.reset();
    m_folder.reset();
}

void TestAccessConversion::yesConvertsAndOpens()
{
    Application::instance().expectBox(question(startQuestion), QMessageBox::Yes);
    Application::instance().expectBox(cutsBox(QStringLiteral("crm.mdb.access-backup")),
                                      QMessageBox::Ok);
    m_window = std::make_unique<TfrmMain>(m_path);
    QVERIFY(guisupport::showActive(m_window.get()));

    QCOMPARE(m_window->CardFilePath(), m_path);
    QCOMPARE(m_window->ADOQuery1->RecordCount(), 91);
    QCOMPARE(m_window->StatusBar1->panelText(6), QStringLiteral("91"));
    QCOMPARE(m_window->DBEName->text(), QStringLiteral("Maria Anders"));
    QCOMPARE(m_window->DBEDept->text(), QStringLiteral("Alfreds Futterkiste"));
    QCOMPARE(cardsIn(m_path), 91);
    QCOMPARE(fileDigest(m_backup), fileDigest(nwind()));
    // The new file takes changes.
    m_window->ButMed->click();
    m_window->DBEName->selectAll();
    guisupport::typeText(QStringLiteral("玛丽亚"));
    m_window->ButSaveEdit->click();
    QCOMPARE(testsupport::rows(m_path, QStringLiteral("SELECT Name FROM Dept WHERE ID = 1")),
             (QList<QStringList>{{QStringLiteral("玛丽亚")}}));
}

void TestAccessConversion::noGivesTheOldMessage()
{
    Application::instance().expectBox(question(startQuestion), QMessageBox::No);
    Application::instance().expectBox(
        guisupport::errorBox(
            QStringLiteral("这是旧的 Access 格式的文件，请先把它转换为 SQLite 数据库文件：'%1'")
                .arg(m_path)),
        QMessageBox::Ok);
    m_window = std::make_unique<TfrmMain>(m_path);

    QVERIFY(!m_window->ADOQuery1->Active());
    QCOMPARE(fileDigest(m_path), fileDigest(nwind()));
    QVERIFY(!QFile::exists(m_backup));
}

void TestAccessConversion::readOnlyFolderLeavesTheOldFile()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    // Modes do not stop root; the immutable flag refuses with EPERM.
    const QString reason = QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES));
    Application::instance().expectBox(question(startQuestion), QMessageBox::Yes);
    Application::instance().expectBox(
        guisupport::errorBox(
            QStringLiteral(
                "没有转换名片文件 '%1'，原文件保持原样：无法在文件夹 '%2' 中建立文件：%3.")
                .arg(m_path, folder, reason)),
        QMessageBox::Ok);
    {
        testsupport::ReadOnlyFolder readOnly(folder);
        m_window = std::make_unique<TfrmMain>(m_path);
    }
    QCOMPARE(fileDigest(m_path), fileDigest(nwind()));
    QCOMPARE(testsupport::entries(folder), QStringList{QStringLiteral("crm.mdb")});
}

// The backup of a picked file takes the file's own name.
void TestAccessConversion::openCardFileOffersConversion()
{
    testsupport::TempCardFile first(testsupport::threeLiveCards());
    m_window = std::make_unique<TfrmMain>(first.path());
    QVERIFY(guisupport::showActive(m_window.get()));
    const QString picked = m_folder->filePath(QStringLiteral("客户.mdb"));
    QVERIFY(QFile::copy(nwind(), picked));

    Application::instance().expectFileDialog(
        {widgets::FileDialogContent::Kind::Open,
         QStringLiteral("打开名片文件"),
         {QStringLiteral("名片文件 (*.mdb)"), QStringLiteral("所有文件 (*)")},
         QString(),
         true,
         QString()},
        {picked});
    Application::instance().expectBox(
        question(QStringLiteral("这是旧版程序的 Access 名片文件，是否转换为新格式？转换后原文件保存"
                                "为 客户.mdb.access-backup。")),
        QMessageBox::Yes);
    Application::instance().expectBox(cutsBox(QStringLiteral("客户.mdb.access-backup")),
                                      QMessageBox::Ok);
    QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, {},
                      m_window->GroupBox1->mapTo(m_window.get(), QPoint(4, 4)));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *open = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("打开名片文件…"))
            open = action;
    QVERIFY(open);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());

    QCOMPARE(m_window->CardFilePath(), picked);
    QCOMPARE(m_window->ADOQuery1->RecordCount(), 91);
    QCOMPARE(fileDigest(picked + QStringLiteral(".access-backup")), fileDigest(nwind()));
    QCOMPARE(cardsIn(first.path()), 3);
}

QTEST_MAIN(TestAccessConversion)
#include "tst_accessconversion.moc"
