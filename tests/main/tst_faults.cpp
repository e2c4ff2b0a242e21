// What a failing card file does to each command: a locked, read-only or full
// file and a failing disk, made to fail through a test VFS, at save, delete,
// search and start-up. The file, the list and the mode stay consistent, and the
// error box names the file and says what to do.

#include "Application.h"
#include "Connection.h"
#include "FaultVfs.h"
#include "GuiSupport.h"
#include "Query.h"
#include "StopOnFailure.h"
#include "TestSupport.h"
#include "TfrmMain.h"
#include "TfrmMainInternals.h"
#include "TfrmQuery.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtTest>
#include <sqlite3.h>

using faultvfs::Operation;
using guisupport::errorBox;
using guisupport::listedNames;
using testsupport::rows;
using widgets::Application;
using widgets::MessageBoxContent;

namespace {

const QString everyCard = QStringLiteral("select ID, Name, Del from Dept order by ID");

// The text the error box shows for a failure with the result code.
QString failureText(int code, const QString &path)
{
    QString text;
    switch (code) {
    case SQLITE_BUSY:
        text =
            QStringLiteral("另一个程序正在使用并锁定了数据库文件，这次操作没有完成。请稍后再试。");
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("数据库文件或它所在的文件夹是只读的，不能写入，这次操作没有完成。"
                              "请取得写权限后再试。");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("磁盘已满，这次操作没有完成。请腾出磁盘空间后再试。");
        break;
    default:
        text = QStringLiteral("读写数据库文件时发生输入输出错误，这次操作没有完成。"
                              "请检查磁盘后再试。");
        break;
    }
    return text + QStringLiteral("文件：'%1'").arg(path);
}

void expectBox(const MessageBoxContent &box, QMessageBox::StandardButton answer)
{
    Application::instance().expectBox(box, answer);
}

const MessageBoxContent confirmation{QStringLiteral("删除名片"), QStringLiteral("确认要删除吗?"),
                                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No};
const MessageBoxContent notice{QStringLiteral("删除成功提示"), QStringLiteral("删除成功!"),
                               QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok};

// Makes writes fail with the code: a lock held by another program refuses the
// write lock (readers go on), the other codes fail the first write.
void failWrites(int code)
{
    if (code == SQLITE_BUSY)
        faultvfs::failNext(Operation::Lock, code, -1, true);
    else
        faultvfs::failNext(Operation::Write, code, -1);
}

// The browse-mode buttons and locked edits, or the editing ones.
void checkMode(const TfrmMain &w, bool editing)
{
    QCOMPARE(w.cardQuery().editing(), editing);
    QCOMPARE(w.ButSaveEdit->isEnabled(), editing);
    QCOMPARE(w.ButMed->isEnabled(), !editing);
    QCOMPARE(w.ButDel->isEnabled(), !editing);
    QCOMPARE(w.DBEName->isEnabled(), editing);
}

} // namespace

class TestFaults : public guisupport::WindowTest
{
    Q_OBJECT

protected:
    void dropFixture() override;

private slots:
    void initTestCase();

    void failedSaveKeepsTheTypedCard_data();
    void failedSaveKeepsTheTypedCard();
    void failedDeleteLeavesTheCardLive_data();
    void failedDeleteLeavesTheCardLive();
    void failedSearchKeepsTheList_data();
    void failedSearchKeepsTheList();
    void failedStartLeavesTheListClosed_data();
    void failedStartLeavesTheListClosed();
    void lockWaitShowsTheBusyCursor();
    void damagedFileOpensReadOnly();
};

void TestFaults::initTestCase()
{
    faultvfs::install();
}

void TestFaults::dropFixture()
{
    faultvfs::clear();
}

static void addCodes()
{
    QTest::addColumn<int>("code");
    QTest::newRow("locked") << SQLITE_BUSY;
    QTest::newRow("read-only") << SQLITE_READONLY;
    QTest::newRow("disk full") << SQLITE_FULL;
    QTest::newRow("disk failure") << SQLITE_IOERR;
}

void TestFaults::failedSaveKeepsTheTypedCard_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("atSync");
    QTest::newRow("locked") << SQLITE_BUSY << false;
    QTest::newRow("read-only") << SQLITE_READONLY << false;
    QTest::newRow("disk full") << SQLITE_FULL << false;
    QTest::newRow("disk failure") << SQLITE_IOERR << false;
    QTest::newRow("failed sync") << SQLITE_IOERR << true;
}

// The save fails and writes nothing; the typed text and the mode stay, and a
// second save once the fault has passed writes the card. atSync fails the sync
// that makes the change durable instead of a write.
void TestFaults::failedSaveKeepsTheTypedCard()
{
    QFETCH(int, code);
    QFETCH(bool, atSync);
    guisupport::MainWindowFixture f(testsupport::threeLiveCards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    const QList<QStringList> stored = rows(f.path(), everyCard);
    w.ButMed->click();
    STOP_ON_FAILURE(guisupport::typeText(QStringLiteral("孙七")));

    if (atSync)
        faultvfs::failNext(Operation::Sync, code);
    else
        failWrites(code);
    expectBox(errorBox(failureText(code, f.path())), QMessageBox::Ok);
    w.ButSaveEdit->click();

    QVERIFY(faultvfs::injected() > 0);
    QCOMPARE(rows(f.path(), everyCard), stored);
    STOP_ON_FAILURE(checkMode(w, true));
    QCOMPARE(w.DBEName->text(), QStringLiteral("孙七"));

    faultvfs::clear();
    w.ButSaveEdit->click();
    STOP_ON_FAILURE(checkMode(w, false));
    QCOMPARE(rows(f.path(), QStringLiteral("select Name from Dept where ID = 1")),
             (QList<QStringList>{{"孙七"}}));
}

void TestFaults::failedDeleteLeavesTheCardLive_data()
{
    addCodes();
}

// The mark that could not be written is dropped: the window is in browse mode
// and so is the list, and a later modify and save keeps the card live.
void TestFaults::failedDeleteLeavesTheCardLive()
{
    QFETCH(int, code);
    guisupport::MainWindowFixture f(testsupport::threeLiveCards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    const QList<QStringList> stored = rows(f.path(), everyCard);
    const QString panel = w.StatusBar1->panelText(6);

    failWrites(code);
    expectBox(confirmation, QMessageBox::Yes);
    expectBox(errorBox(failureText(code, f.path())), QMessageBox::Ok);
    w.ButDel->click();

    QCOMPARE(rows(f.path(), everyCard), stored);
    STOP_ON_FAILURE(checkMode(w, false));
    QCOMPARE(w.cardQuery().FieldByName(QStringLiteral("Del"))->AsString(), QStringLiteral("否"));
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "李四", "王五"}));
    QCOMPARE(w.StatusBar1->panelText(6), panel);

    faultvfs::clear();
    w.ButMed->click();
    STOP_ON_FAILURE(guisupport::typeText(QStringLiteral("孙七")));
    w.ButSaveEdit->click();
    QCOMPARE(rows(f.path(), QStringLiteral("select Name, Del from Dept where ID = 1")),
             (QList<QStringList>{{"孙七", "否"}}));
}

void TestFaults::failedSearchKeepsTheList_data()
{
    addCodes();
}

// A search that cannot read the file leaves the list, the current card and the
// count as they were, even while the file stays unreadable.
void TestFaults::failedSearchKeepsTheList()
{
    QFETCH(int, code);
    guisupport::MainWindowFixture f(testsupport::threeLiveCards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    TfrmMainInternals::query(w).Next();
    w.ButQ->click();
    TfrmQuery *query = w.findChildren<TfrmQuery *>().value(0);
    QVERIFY(query);
    query->ComboBox1->setCurrentText(QStringLiteral("城市"));
    query->Edit1->setText(QStringLiteral("北京"));

    faultvfs::failNext(Operation::Lock, code, -1);
    expectBox(errorBox(failureText(code, f.path())), QMessageBox::Ok);
    query->Button1->click();

    QVERIFY(faultvfs::injected() > 0);
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "李四", "王五"}));
    QCOMPARE(w.DBEName->text(), QStringLiteral("李四"));
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("3"));
    STOP_ON_FAILURE(checkMode(w, false));
}

void TestFaults::failedStartLeavesTheListClosed_data()
{
    addCodes();
}

void TestFaults::failedStartLeavesTheListClosed()
{
    QFETCH(int, code);
    const testsupport::TempCardFile file(testsupport::threeLiveCards());

    faultvfs::failNext(Operation::Lock, code, -1);
    expectBox(errorBox(failureText(code, file.path())), QMessageBox::Ok);
    const TfrmMain w(file.path());

    QVERIFY(faultvfs::injected() > 0);
    QVERIFY(!w.cardQuery().Active());
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("0"));
}

// While a statement waits for another program's lock the pointer is busy; the
// wait ends within seconds, and the cursor goes back with the next events.
void TestFaults::lockWaitShowsTheBusyCursor()
{
    guisupport::MainWindowFixture f(testsupport::threeLiveCards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    w.ButMed->click();
    STOP_ON_FAILURE(guisupport::typeText(QStringLiteral("孙七")));

    failWrites(SQLITE_BUSY);
    expectBox(errorBox(failureText(SQLITE_BUSY, f.path())), QMessageBox::Ok);
    QElapsedTimer clock;
    clock.start();
    w.ButSaveEdit->click();

    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
}

// A file that fails the quick check opens read-only after a warning, lists its
// cards, and refuses saves and deletes with a pointer to the tool.
void TestFaults::damagedFileOpensReadOnly()
{
    const testsupport::TempCardFile file(testsupport::threeLiveCards());
    // A free-list trunk page number past the end of the file: the cards stay
    // readable, the check fails.
    testsupport::exec(file.path(), QStringLiteral("PRAGMA writable_schema = 1"));
    {
        QFile bytes(file.path());
        QVERIFY(bytes.open(QIODevice::ReadWrite));
        QVERIFY(bytes.seek(32));
        const char trunk[] = {0, 0, 0x7f, 0x7f, 0, 0, 0, 1};
        QVERIFY(bytes.write(trunk, sizeof trunk) == sizeof trunk);
    }
    const QList<QStringList> stored = rows(file.path(), everyCard);

    const QString advice =
        QStringLiteral("请退出程序，用 namecards-db check '%1' 检查文件，"
                       "用 namecards-db recover 把能读出的名片复制到新的名片文件。")
            .arg(file.path());
    expectBox({Application::instance().Title(),
               QStringLiteral("名片文件已损坏，程序以只读方式打开了它：能读出的名片照常列出，"
                              "但不能保存或删除名片。") +
                   advice,
               QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
              QMessageBox::Ok);
    TfrmMain w(file.path());
    QVERIFY(guisupport::showActive(&w));
    QCOMPARE(listedNames(w.cardQuery()), (QStringList{"张三", "李四", "王五"}));
    QVERIFY(w.connection().Damaged());

    const QString refused =
        QStringLiteral("数据库文件已损坏，只能以只读方式打开，不能写入任何修改。") + advice +
        QStringLiteral("文件：'%1'").arg(file.path());
    QVERIFY(refused.contains(QStringLiteral("namecards-db check")));
    expectBox(confirmation, QMessageBox::Yes);
    expectBox(errorBox(refused), QMessageBox::Ok);
    w.ButDel->click();
    STOP_ON_FAILURE(checkMode(w, false));

    w.ButMed->click();
    STOP_ON_FAILURE(guisupport::typeText(QStringLiteral("孙七")));
    expectBox(errorBox(refused), QMessageBox::Ok);
    w.ButSaveEdit->click();
    STOP_ON_FAILURE(checkMode(w, true));
    QCOMPARE(rows(file.path(), everyCard), stored);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
