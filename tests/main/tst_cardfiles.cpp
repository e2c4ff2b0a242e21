#include "Application.h"
#include "Connection.h"
#include "GuiSupport.h"
#include "StopOnFailure.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using guisupport::listedNames;
using guisupport::MainWindowFixture;
using testsupport::card;
using widgets::Application;
using widgets::FileDialogContent;

Q_DECLARE_METATYPE(FileDialogContent)

namespace {

const QStringList filters{QStringLiteral("名片文件 (*.mdb)"), QStringLiteral("所有文件 (*)")};
const FileDialogContent openDialog{FileDialogContent::Kind::Open,
                                   QStringLiteral("打开名片文件"),
                                   filters,
                                   QString(),
                                   true,
                                   QString()};
const FileDialogContent newDialog{FileDialogContent::Kind::Save,
                                  QStringLiteral("新建名片文件"),
                                  filters,
                                  QStringLiteral("mdb"),
                                  false,
                                  QString()};

const QStringList firstNames{QStringLiteral("张三"), QStringLiteral("李四"),
                             QStringLiteral("王五")};

QStringList namesIn(const QString &path)
{
    QStringList names;
    for (const QStringList &row : testsupport::rows(path, QStringLiteral("select Name from Dept")))
        names.append(row.first());
    return names;
}

// Modifies the current card's name and saves it, so that the file the window
// writes to shows.
void renameCurrentCard(TfrmMain &window, const QString &name)
{
    window.ButMed->click();
    window.DBEName->selectAll();
    guisupport::typeText(name);
    window.ButSaveEdit->click();
}

} // namespace

// 打开名片文件… and 新建名片文件…: the window lists another file, or a new
// empty one, and writes to it; a file it cannot open leaves it as it was.
class TestCardFiles : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void openAnotherFile();
    void openFailureKeepsTheFile_data();
    void openFailureKeepsTheFile();
    void openDamagedFile();
    void cancelledDialogsChangeNothing_data();
    void cancelledDialogsChangeNothing();
    void newFile();
    void newFileNeverReplacesOne();
    void newFileThatCannotBeMade();

private:
    // The window shows the first file, as it did at start-up.
    void checkFirstFileShown();

    std::unique_ptr<MainWindowFixture> m_fixture;
    // A folder of the test's own for the files it opens or makes.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestCardFiles::initFixture()
{
    m_fixture = std::make_unique<MainWindowFixture>(testsupport::threeLiveCards());
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixture->show());
}

void TestCardFiles::dropFixture()
{
    m_fixture.reset();
    m_folder.reset();
}

void TestCardFiles::checkFirstFileShown()
{
    TfrmMain &w = *m_fixture->window;
    QCOMPARE(w.cardFilePath(), m_fixture->path());
    QCOMPARE(listedNames(w.cardQuery()), firstNames);
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("3"));
    QCOMPARE(w.StatusPanel0->toolTip(), QStringLiteral("名片文件：%1").arg(m_fixture->path()));
}

void TestCardFiles::openAnotherFile()
{
    TfrmMain &w = *m_fixture->window;
    STOP_ON_FAILURE(checkFirstFileShown());
    const testsupport::TempCardFile other({card({{"Name", "赵六"},
                                                 {"Dept", "丁公司"},
                                                 {"JPhone", "1"},
                                                 {"JAddress", "丁路"},
                                                 {"Del", "否"}}),
                                           card({{"Name", "孙七"},
                                                 {"Dept", "戊公司"},
                                                 {"JPhone", "2"},
                                                 {"JAddress", "戊路"},
                                                 {"Del", "否"}}),
                                           card({{"Name", "已删"}, {"Del", "是"}})});
    Application::instance().expectFileDialog(openDialog, {other.path()});

    guisupport::runCardMenuItem(w, QStringLiteral("打开名片文件…"));

    QCOMPARE(w.cardFilePath(), other.path());
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"赵六", "孙七"}));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("2"));
    QCOMPARE(w.StatusPanel0->toolTip(), QStringLiteral("名片文件：%1").arg(other.path()));
    QCOMPARE(w.StatusPanel0->text(), QStringLiteral("澄岚名片管理系统"));
    QCOMPARE(w.windowTitle(), QStringLiteral("澄岚名片管理系统"));
    renameCurrentCard(w, QStringLiteral("周八"));
    QCOMPARE(namesIn(other.path()), (QStringList{"周八", "孙七", "已删"}));
    QCOMPARE(namesIn(m_fixture->path()), firstNames);
}

// The error box says why and that the file that was open still is; the list,
// the count and the file written to stay.
void TestCardFiles::openFailureKeepsTheFile_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "找不到文件 '%1'";
    QTest::newRow("a folder") << "folder"
                              << "这是一个文件夹，不是数据库文件：'%1'";
    QTest::newRow("not a database") << "noise"
                                    << "不是数据库文件（不是 SQLite 数据库）：'%1'";
    QTest::newRow("no card table") << "no table"
                                   << "数据库文件 '%1' 中没有表 'Dept'";
}

void TestCardFiles::openFailureKeepsTheFile()
{
    QFETCH(QString, problem);
    QFETCH(QString, reason);
    TfrmMain &w = *m_fixture->window;
    const QString path = m_folder->filePath(QStringLiteral("other.mdb"));
    if (problem == QLatin1String("folder")) {
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("other.mdb")));
    } else if (problem == QLatin1String("noise")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else if (problem == QLatin1String("no table")) {
        testsupport::TempCardFile made;
        QVERIFY(QFile::copy(made.path(), path));
        testsupport::exec(path, QStringLiteral("drop table Dept; create table Cards (Name text)"));
    }
    Application::instance().expectFileDialog(openDialog, {path});
    Application::instance().expectBox(
        guisupport::errorBox(reason.arg(path) +
                             QStringLiteral("\n没有打开这个名片文件，仍然打开着原来的名片文件 '%1'")
                                 .arg(m_fixture->path())),
        QMessageBox::Ok);

    guisupport::runCardMenuItem(w, QStringLiteral("打开名片文件…"));

    STOP_ON_FAILURE(checkFirstFileShown());
    renameCurrentCard(w, QStringLiteral("周八"));
    QCOMPARE(namesIn(m_fixture->path()), (QStringList{"周八", "李四", "王五"}));
}

// A damaged file opens read-only after the same warning as at start-up.
void TestCardFiles::openDamagedFile()
{
    TfrmMain &w = *m_fixture->window;
    const testsupport::TempCardFile other(testsupport::threeLiveCards());
    testsupport::damage(other.path());
    Application::instance().expectFileDialog(openDialog, {other.path()});
    Application::instance().expectBox(damagedFileBox(other.path()), QMessageBox::Ok);

    guisupport::runCardMenuItem(w, QStringLiteral("打开名片文件…"));

    QCOMPARE(w.cardFilePath(), other.path());
    QVERIFY(w.connection().Damaged());
    QCOMPARE(listedNames(w.cardQuery()), firstNames);
}

void TestCardFiles::cancelledDialogsChangeNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<FileDialogContent>("dialog");
    QTest::newRow("open") << QStringLiteral("打开名片文件…") << openDialog;
    QTest::newRow("new") << QStringLiteral("新建名片文件…") << newDialog;
}

void TestCardFiles::cancelledDialogsChangeNothing()
{
    QFETCH(QString, item);
    QFETCH(FileDialogContent, dialog);
    Application::instance().expectFileDialog(dialog, {});

    guisupport::runCardMenuItem(*m_fixture->window, item);

    STOP_ON_FAILURE(checkFirstFileShown());
    QCOMPARE(QDir(QFileInfo(m_fixture->path()).path()).entryList(QDir::Files),
             QStringList{QStringLiteral("crm.mdb")});
}

// A new file is a card file with no cards; the window lists it and writes to
// it.
void TestCardFiles::newFile()
{
    TfrmMain &w = *m_fixture->window;
    const QString path = m_folder->filePath(QStringLiteral("新的名片.mdb"));
    Application::instance().expectFileDialog(newDialog, {path});

    guisupport::runCardMenuItem(w, QStringLiteral("新建名片文件…"));

    QCOMPARE(w.cardFilePath(), path);
    QCOMPARE(namesIn(path), QStringList());
    QCOMPARE(listedNames(w.cardQuery()), QStringList());
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("0"));
    QCOMPARE(w.StatusPanel0->toolTip(), QStringLiteral("名片文件：%1").arg(path));
    w.ButNew->click();
    guisupport::typeText(QStringLiteral("赵六"));
    for (const auto &[edit, text] :
         {std::pair{w.DBEDept, "丁公司"}, {w.DBEJPhone, "010-1"}, {w.DBEJAddress, "丁路"}}) {
        edit->setFocus();
        guisupport::typeText(QString::fromUtf8(text));
    }
    w.ButSaveNew->click();
    QCOMPARE(testsupport::rows(path, QStringLiteral("select Name, Dept, Del from Dept")),
             (QList<QStringList>{{"赵六", "丁公司", "否"}}));
    QCOMPARE(namesIn(m_fixture->path()), firstNames);
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("1"));
}

void TestCardFiles::newFileNeverReplacesOne()
{
    const QString path = m_folder->filePath(QStringLiteral("cards.mdb"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not cards");
    }
    Application::instance().expectFileDialog(newDialog, {path});
    Application::instance().expectBox(
        {QStringLiteral("新建名片文件"),
         QStringLiteral("已经有文件 '%1'。新建名片文件不会替换已有的文件，请另选一个文件名。")
             .arg(path),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);

    guisupport::runCardMenuItem(*m_fixture->window, QStringLiteral("新建名片文件…"));

    STOP_ON_FAILURE(checkFirstFileShown());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("not cards"));
}

// A file in a folder that cannot be made: the box says so, and nothing is
// left behind.
void TestCardFiles::newFileThatCannotBeMade()
{
    const QString notAFolder = m_folder->filePath(QStringLiteral("plain"));
    {
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString path = notAFolder + QStringLiteral("/new.mdb");
    Application::instance().expectFileDialog(newDialog, {path});
    Application::instance().expectBox(
        guisupport::errorBox(
            QStringLiteral("没有新建名片文件 '%1'：无法建立文件夹 '%2'").arg(path, notAFolder)),
        QMessageBox::Ok);

    guisupport::runCardMenuItem(*m_fixture->window, QStringLiteral("新建名片文件…"));

    STOP_ON_FAILURE(checkFirstFileShown());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("plain")});
}

QTEST_MAIN(TestCardFiles)
#include "tst_cardfiles.moc"
