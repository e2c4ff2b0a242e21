// 检查名片文件: the problems listed in Chinese, and on a damaged file the
// recovery to a new file, which the main window then opens.

#include "Application.h"
#include "CheckWindow.h"
#include "Connection.h"
#include "GuiSupport.h"
#include "MenuItem.h"
#include "StopOnFailure.h"
#include "TestSupport.h"

#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using guisupport::listedNames;
using widgets::Application;
using widgets::FileDialogContent;

namespace {

const FileDialogContent recoverDialog{
    FileDialogContent::Kind::Save,
    QStringLiteral("恢复到新文件"),
    {QStringLiteral("名片文件 (*.mdb)"), QStringLiteral("所有文件 (*)")},
    QStringLiteral("mdb"),
    false,
    QString()};

QStringList problemLines(const CheckWindow &window)
{
    return static_cast<QStringListModel *>(window.problemList->model())->stringList();
}

} // namespace

class TestCheckWindow : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void dropFixture() override;

private slots:
    void problems_data();
    void problems();
    void recoverDamagedFile_data();
    void recoverDamagedFile();
    void recoverNeverReplacesAFile();

private:
    // A main window over a card file with the three live cards; damaged, it
    // opens read-only after its warning.
    void start(const QString &sql, bool damaged);
    CheckWindow *openWindow();

    std::unique_ptr<testsupport::TempCardFile> m_file;
    std::unique_ptr<TfrmMain> m_window;
    QTemporaryDir m_folder;
};

void TestCheckWindow::dropFixture()
{
    m_window.reset();
    m_file.reset();
}

void TestCheckWindow::start(const QString &sql, bool damaged)
{
    m_file = std::make_unique<testsupport::TempCardFile>(testsupport::threeLiveCards());
    if (!sql.isEmpty())
        testsupport::exec(m_file->path(), sql);
    if (damaged) {
        testsupport::damage(m_file->path());
        Application::instance().expectBox(damagedFileBox(m_file->path()), QMessageBox::Ok);
    }
    m_window = std::make_unique<TfrmMain>(m_file->path());
    QVERIFY(guisupport::showActive(m_window.get()));
}

CheckWindow *TestCheckWindow::openWindow()
{
    if (!chooseMenuItem(*m_window, QStringLiteral("检查名片文件…")))
        return nullptr;
    auto *window = m_window->findChild<CheckWindow *>();
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

void TestCheckWindow::problems_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("none") << QString() << "名片文件 '%1' 没有发现问题。" << QStringList();
    QTest::newRow("values to correct by hand")
        << "update Dept set Part = '12345678901' where ID = 1;"
           "update Dept set Del = 'x' where ID = 2;"
           "update Dept set City = x'41' where ID = 3;"
           "update Dept set Fax = null, Del = null where ID = 1"
        << "名片文件 '%1' 有 4 个问题。"
        << QStringList{"名片 ID 1：部门“12345678901”有 11 个字节，最多 10 个",
                       "名片 ID 1：删除标记为空，既不是“否”也不是“是”",
                       "名片 ID 2：删除标记是“x”，既不是“否”也不是“是”",
                       "名片 ID 3：城市中存放的是二进制数据，不是文字"};
    QTest::newRow("card pictures")
        << "create table CardImage (ID integer primary key, Picture blob not null, "
           "Stored text not null);"
           "insert into CardImage values (1, x'89504e47', '2026-12-13T00:00:00Z');"
           "insert into CardImage values (2, x'ffd8ff' || zeroblob(204800), "
           "'2026-12-13T00:00:00Z');"
           "insert into CardImage values (99, x'ffd8ffe0', '2026-12-13T00:00:00Z')"
        << "名片文件 '%1' 有 3 个问题。"
        << QStringList{"名片 ID 1：表 CardImage 中的名片图像不是 JPEG 图像",
                       "名片 ID 2：表 CardImage 中的名片图像有 204803 字节，超过 204800 字节",
                       "名片 ID 99：表 CardImage 中有这张名片的图像，但没有这张名片"};
}

void TestCheckWindow::problems()
{
    QFETCH(QString, sql);
    QFETCH(QString, summary);
    QFETCH(QStringList, lines);
    STOP_ON_FAILURE(start(sql, false));
    CheckWindow *window = openWindow();
    QVERIFY(window);
    QCOMPARE(problemLines(*window), lines);
    QCOMPARE(window->summaryLabel->text(), summary.arg(m_file->path()));
    QVERIFY(window->recoverButton->isHidden());
}

void TestCheckWindow::recoverDamagedFile_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("opened") << true;
    QTest::newRow("not opened") << false;
}

void TestCheckWindow::recoverDamagedFile()
{
    QFETCH(bool, open);
    STOP_ON_FAILURE(start(QString(), true));
    const QByteArray before = testsupport::fileDigest(m_file->path());
    CheckWindow *window = openWindow();
    QVERIFY(window);
    QVERIFY(window->summaryLabel->text().contains(QStringLiteral("已损坏")));
    QVERIFY(!problemLines(*window).isEmpty());
    QVERIFY(problemLines(*window).first().startsWith(QStringLiteral("完整性检查")));
    QVERIFY(window->recoverButton->isVisible());
    const QString target = m_folder.filePath(QStringLiteral("recovered.mdb"));
    Application::instance().expectFileDialog(recoverDialog, {target});
    Application::instance().expectBox(
        {QStringLiteral("恢复到新文件"),
         QStringLiteral("已把 3 张名片恢复到新的名片文件 '%1'。要打开这个新文件吗？").arg(target),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
        open ? QMessageBox::Yes : QMessageBox::No);

    window->recoverButton->click();

    QCOMPARE(testsupport::fileDigest(m_file->path()), before);
    QCOMPARE(testsupport::rows(target, QStringLiteral("select Name from Dept order by ID")),
             (QList<QStringList>{{"张三"}, {"李四"}, {"王五"}}));
    QCOMPARE(m_window->cardFilePath(), open ? target : m_file->path());
    QCOMPARE(m_window->connection().Damaged(), !open);
    QCOMPARE(listedNames(m_window->cardQuery()), (QStringList{"张三", "李四", "王五"}));
    QCOMPARE(m_window->StatusBar1->panelText(6), QStringLiteral("3"));
    if (open)
        QTRY_VERIFY(!m_window->findChild<CheckWindow *>());
    QFile::remove(target);
}

void TestCheckWindow::recoverNeverReplacesAFile()
{
    STOP_ON_FAILURE(start(QString(), true));
    CheckWindow *window = openWindow();
    QVERIFY(window);
    const QString target = m_folder.filePath(QStringLiteral("taken.mdb"));
    testsupport::writeFile(target, "mine");
    Application::instance().expectFileDialog(recoverDialog, {target});
    Application::instance().expectBox(
        {QStringLiteral("恢复到新文件"),
         QStringLiteral("已经有文件 '%1'。恢复只写入新的文件，不会替换已有的文件，"
                        "请另选一个文件名。")
             .arg(target),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);

    window->recoverButton->click();

    QCOMPARE(testsupport::fileBytes(target), QByteArray("mine"));
    QCOMPARE(m_window->cardFilePath(), m_file->path());
}

QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
