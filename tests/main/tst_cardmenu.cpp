#include "Application.h"
#include "CardMenu.h"
#include "Connection.h"
#include "FaultVfs.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <memory>

using guisupport::MainWindowFixture;
using widgets::Application;

namespace {

const QString editingRefusal = QStringLiteral("主窗口中有正在编辑的名片，请先保存或取消，再查询。");

QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void closeMenus()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// A right click as the window system delivers it, at a point of a control.
void rightClick(TfrmMain &window, QWidget *control, QPoint at)
{
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, control->mapTo(&window, at));
}

// What the window system sends for the menu key: a context menu request to
// the window, which passes it to the control with the focus.
void menuKey(TfrmMain &window)
{
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QCoreApplication::sendEvent(window.windowHandle(), &event);
}

// Chooses an item of the open menu with the mouse.
bool choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

} // namespace

// The card menu of the main window: where it opens, its rows, the commands it
// refuses and the shortcuts of its rows.
class TestCardMenu : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void initTestCase();

    void rows();
    void opensOn_data();
    void opensOn();
    void fileCommandsRefusedWhileEditing_data();
    void fileCommandsRefusedWhileEditing();
    void refusals_data();
    void refusals();
    void shortcutWorksWithTheMenuClosed_data();
    void shortcutWorksWithTheMenuClosed();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestCardMenu::initTestCase()
{
    QVERIFY(Application::instance().LoadChineseTranslations());
}

void TestCardMenu::initFixture()
{
    m_fixture = std::make_unique<MainWindowFixture>(testsupport::threeLiveCards());
    QVERIFY(m_fixture->show());
}

void TestCardMenu::dropFixture()
{
    closeMenus();
    m_fixture.reset();
}

void TestCardMenu::rows()
{
    TfrmMain &w = *m_fixture->window;
    rightClick(w, w.DBGrid1->viewport(), QPoint(20, 20));
    QMenu *menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(menu, w.cardMenu()->menu());
    QCOMPARE(menu->accessibleName(), QStringLiteral("名片菜单"));
    QStringList rows;
    for (const QAction *action : menu->actions())
        rows.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(rows, (QStringList{QStringLiteral("快速查找…"),
                                QStringLiteral("分组…"),
                                QStringLiteral("-"),
                                QStringLiteral("导入名片…"),
                                QStringLiteral("扫描名片…"),
                                QStringLiteral("导出名片…"),
                                QStringLiteral("导出选中的名片…"),
                                QStringLiteral("打印…"),
                                QStringLiteral("-"),
                                QStringLiteral("加入分组…"),
                                QStringLiteral("移出分组…"),
                                QStringLiteral("删除选中的名片…"),
                                QStringLiteral("-"),
                                QStringLiteral("查看名片图像"),
                                QStringLiteral("二维码名片…"),
                                QStringLiteral("与手机同步…"),
                                QStringLiteral("-"),
                                QStringLiteral("已删除的名片…"),
                                QStringLiteral("查找重复名片…"),
                                QStringLiteral("-"),
                                QStringLiteral("检查名片文件…"),
                                QStringLiteral("-"),
                                QStringLiteral("打开名片文件…"),
                                QStringLiteral("新建名片文件…"),
                                QStringLiteral("连接团队名片库…"),
                                QStringLiteral("-"),
                                QStringLiteral("使用说明")}));
    // Every row is also an action of the window, for its shortcut.
    for (QAction *action : menu->actions())
        QVERIFY(action->isSeparator() || w.actions().contains(action));
}

// Where the card menu opens, and where a control's own menu opens instead.
void TestCardMenu::opensOn_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("cardMenu");
    for (const char *control : {"DBGrid1", "GroupBox1", "Label4", "StatusPanel5", "Panel3", "ButQ"})
        QTest::addRow("right click on %s", control)
            << QString::fromLatin1(control) << QStringLiteral("right click") << false << true;
    QTest::newRow("right click on a locked edit")
        << QStringLiteral("DBEName") << QStringLiteral("right click") << false << true;
    QTest::newRow("right click on an edit being changed")
        << QStringLiteral("DBEName") << QStringLiteral("right click") << true << false;
    for (const char *how : {"menu key", "Shift+F10"}) {
        QTest::addRow("%s in the grid", how)
            << QStringLiteral("DBGrid1") << QString::fromLatin1(how) << false << true;
        QTest::addRow("%s on a button", how)
            << QStringLiteral("ButQ") << QString::fromLatin1(how) << false << true;
        QTest::addRow("%s in an edit being changed", how)
            << QStringLiteral("DBEName") << QString::fromLatin1(how) << true << false;
    }
}

void TestCardMenu::opensOn()
{
    QFETCH(QString, control);
    QFETCH(QString, how);
    QFETCH(bool, editing);
    QFETCH(bool, cardMenu);
    TfrmMain &w = *m_fixture->window;
    if (editing)
        w.ButMedClick(w.ButMed);
    QWidget *target = w.findChild<QWidget *>(control);
    QVERIFY(target);
    QWidget *area = target == w.DBGrid1 ? w.DBGrid1->viewport() : target;
    // A point of the control that no child covers.
    const QPoint at = target == w.Panel3 ? QPoint(4, w.Panel3->height() - 4) : QPoint(4, 4);
    QPoint expected;
    if (how == QLatin1String("right click")) {
        rightClick(w, area, at);
        expected = area->mapToGlobal(at);
    } else {
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        if (how == QLatin1String("menu key"))
            menuKey(w);
        else
            QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
    }

    QMenu *menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(menu == w.cardMenu()->menu(), cardMenu);
    // The menu opens at the point (a key opens it on the control); on an
    // axis where it would run off the screen there, Qt moves it back just
    // far enough, to end at the screen's edge or at the point.
    const QRect screen = menu->screen()->geometry();
    const QRect box = menu->geometry();
    const auto opensIn = [](int start, int size, int low, int high, int screenEnd) {
        return (start >= low && start <= high) ||
               (start < low && start + size - 1 <= screenEnd && low + size - 1 > screenEnd);
    };
    const QRect anchor = expected.isNull() ? QRect(target->mapToGlobal(QPoint()), target->size())
                                           : QRect(expected, QSize(1, 1));
    QVERIFY2(opensIn(box.x(), box.width(), anchor.left(), anchor.right(), screen.right()) &&
                 opensIn(box.y(), box.height(), anchor.top(), anchor.bottom(), screen.bottom()),
             qPrintable(QStringLiteral("menu at %1,%2 (%3×%4), anchor at %5,%6 (%7×%8)")
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(anchor.x())
                            .arg(anchor.y())
                            .arg(anchor.width())
                            .arg(anchor.height())));
    closeMenus();
    if (editing)
        w.ButCanClick(w.ButCan);
}

// Opening or making another file would drop the card being edited.
void TestCardMenu::fileCommandsRefusedWhileEditing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("adding");
    for (const char *item : {"打开名片文件…", "新建名片文件…", "连接团队名片库…"}) {
        QTest::addRow("%s while adding", item) << QString::fromUtf8(item) << true;
        QTest::addRow("%s while modifying", item) << QString::fromUtf8(item) << false;
    }
}

void TestCardMenu::fileCommandsRefusedWhileEditing()
{
    QFETCH(QString, item);
    QFETCH(bool, adding);
    TfrmMain &w = *m_fixture->window;
    if (adding)
        w.ButNew->click();
    else
        w.ButMed->click();
    guisupport::typeText(QStringLiteral("赵六"));
    // A click in the grid would move to another card, which saves or drops
    // the one being edited.
    rightClick(w, w.GroupBox1, QPoint(4, 4));
    QVERIFY(openMenu());
    Application::instance().expectBox({commandCaption(item), editingRefusal, QMessageBox::Warning,
                                       QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);

    QVERIFY(choose(openMenu(), item));

    QVERIFY(w.cardBeingEdited());
    QCOMPARE(w.DBEName->text(), QStringLiteral("赵六"));
    QCOMPARE(w.cardFilePath(), m_fixture->path());
}

// The rules every row goes by, on a menu of rows that write, read, or may run
// while a card is edited: a damaged or read-only file refuses the rows that
// write, an edited card every row but the last kind, each with a box that
// names the command and says why.
void TestCardMenu::refusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("refusal");
    const QString damaged = QStringLiteral(
        "数据库文件已损坏，只能以只读方式打开，不能写入任何修改。请退出程序，用 namecards-db "
        "check '%1' 检查文件，用 namecards-db recover "
        "把能读出的名片复制到新的名片文件。文件：'%1'");
    const QString readOnly = QStringLiteral("数据库文件或它所在的文件夹是只读的，不能写入，"
                                            "这次操作没有完成。请取得写权限后再试。文件：'%1'");
    const QString none;
    QTest::newRow("writing, writable file") << "writable"
                                            << "browse"
                                            << "写入…" << none;
    QTest::newRow("writing, read-only file") << "read-only"
                                             << "browse"
                                             << "写入…" << readOnly;
    QTest::newRow("reading, read-only file") << "read-only"
                                             << "browse"
                                             << "读取…" << none;
    QTest::newRow("writing, damaged file") << "damaged"
                                           << "browse"
                                           << "写入…" << damaged;
    QTest::newRow("reading, damaged file") << "damaged"
                                           << "browse"
                                           << "读取…" << none;
    QTest::newRow("writing while adding") << "writable"
                                          << "add"
                                          << "写入…" << editingRefusal;
    QTest::newRow("reading while modifying") << "writable"
                                             << "modify"
                                             << "读取…" << editingRefusal;
    QTest::newRow("editing first, read-only file") << "read-only"
                                                   << "add"
                                                   << "写入…" << editingRefusal;
    QTest::newRow("any time, while adding") << "writable"
                                            << "add"
                                            << "随时…" << none;
}

void TestCardMenu::refusals()
{
    QFETCH(QString, file);
    QFETCH(QString, mode);
    QFETCH(QString, row);
    QFETCH(QString, refusal);
    m_fixture.reset();
    testsupport::TempCardFile cards(testsupport::threeLiveCards());
    if (file == QLatin1String("damaged")) {
        testsupport::damage(cards.path());
        Application::instance().expectBox(damagedFileBox(cards.path()), QMessageBox::Ok);
    }
    faultvfs::install();
    faultvfs::openReadOnly(file == QLatin1String("read-only"));
    TfrmMain w(cards.path());
    faultvfs::clear();
    QVERIFY(guisupport::showActive(&w));
    QStringList ran;
    const auto record = [&ran](CardWindow &) { ran.append(QStringLiteral("ran")); };
    auto *menu = new CardMenu(&w, {{QStringLiteral("写入…"), {}, true, false, record},
                                   {QStringLiteral("读取…"), {}, false, false, record},
                                   {QStringLiteral("随时…"), {}, false, true, record}});
    if (mode == QLatin1String("add"))
        w.ButNew->click();
    else if (mode == QLatin1String("modify"))
        w.ButMed->click();
    if (!refusal.isEmpty())
        Application::instance().expectBox({commandCaption(row), refusal.arg(cards.path()),
                                           QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                                          QMessageBox::Ok);

    rightClick(w, w.GroupBox1, QPoint(4, 4));
    QCOMPARE(openMenu(), menu->menu());
    QVERIFY(choose(menu->menu(), row));

    QCOMPARE(ran.size(), refusal.isEmpty() ? 1 : 0);
    closeMenus();
}

// A row's shortcut runs it from anywhere in the main window, with the same
// rules as the menu.
void TestCardMenu::shortcutWorksWithTheMenuClosed_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("runs");
    QTest::newRow("grid") << QStringLiteral("DBGrid1") << false << true;
    QTest::newRow("button") << QStringLiteral("ButQ") << false << true;
    QTest::newRow("edit, adding a card") << QStringLiteral("DBEName") << true << false;
}

void TestCardMenu::shortcutWorksWithTheMenuClosed()
{
    QFETCH(QString, focus);
    QFETCH(bool, adding);
    QFETCH(bool, runs);
    TfrmMain &w = *m_fixture->window;
    int ran = 0;
    new CardMenu(&w, {{QStringLiteral("试验…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9),
                       false, false, [&ran](CardWindow &) { ++ran; }}});
    if (adding)
        w.ButNew->click();
    QWidget *target = w.findChild<QWidget *>(focus);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    if (!runs)
        Application::instance().expectBox({QStringLiteral("试验"), editingRefusal,
                                           QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                                          QMessageBox::Ok);

    QTest::keyClick(target, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);

    QCOMPARE(ran, runs ? 1 : 0);
    QVERIFY(!openMenu());
}

QTEST_MAIN(TestCardMenu)
#include "tst_cardmenu.moc"
