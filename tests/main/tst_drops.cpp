#include "Application.h"
#include "CardDrops.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using guisupport::MainWindowFixture;
using widgets::Application;

namespace {

// Files of every kind the tests drop, in a folder of their own.
class DropFolder
{
public:
    DropFolder()
    {
        for (const char *name : {"甲.csv", "乙.VCF", "丙.txt", "丁.png", "戊.doc", "noext"}) {
            QFile file(m_dir.filePath(QString::fromUtf8(name)));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot make %s", name);
        }
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.csv"));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Names are files of this folder; anything with a scheme is taken as a
    // URL.
    QList<QUrl> urls(const QStringList &names) const
    {
        QList<QUrl> urls;
        for (const QString &name : names)
            urls.append(name.contains(QStringLiteral("://")) ? QUrl(name)
                                                             : QUrl::fromLocalFile(path(name)));
        return urls;
    }

private:
    QTemporaryDir m_dir;
};

// The routes of a window that imports cards and scans images.
std::vector<CardDropRoute> testRoutes(QStringList &log)
{
    const auto record = [&log](const QString &what) {
        return [&log, what](CardWindow &, const QStringList &files) {
            log.append(what + QLatin1Char(':') + QString::number(files.size()));
        };
    };
    return {{{QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("vcf")},
             QStringLiteral("导入名片"),
             true,
             false,
             record(QStringLiteral("import"))},
            {{QStringLiteral("jpg"), QStringLiteral("png")},
             QStringLiteral("扫描名片"),
             true,
             false,
             record(QStringLiteral("scan"))}};
}

// Drags the data over a control and drops it there, as the window system
// does; returns whether the control's window took the drag.
bool dragAndDrop(QWidget *target, const QMimeData &data, bool drop = true)
{
    const QPoint at(4, 4);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    const bool taken = enter.isAccepted() && move.isAccepted();
    if (taken && drop) {
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
    }
    return taken;
}

} // namespace

// Files dropped on the main window: which drops it takes, where, and the
// command they go to.
class TestDrops : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void route_data();
    void route();
    void dropGoesToItsCommand_data();
    void dropGoesToItsCommand();
    void textStillDropsIntoAnEdit();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    DropFolder m_folder;
};

void TestDrops::initFixture()
{
    m_fixture = std::make_unique<MainWindowFixture>(testsupport::threeLiveCards());
    QVERIFY(m_fixture->show());
}

void TestDrops::dropFixture()
{
    m_fixture.reset();
}

// A drop goes to a route only when all of it is existing local files of that
// route's kinds.
void TestDrops::route_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("route");
    QTest::newRow("a CSV file") << QStringList{"甲.csv"} << "导入名片";
    QTest::newRow("CSV, vCard and text, any case")
        << QStringList{"甲.csv", "乙.VCF", "丙.txt"} << "导入名片";
    QTest::newRow("an image") << QStringList{"丁.png"} << "扫描名片";
    QTest::newRow("cards and an image") << QStringList{"甲.csv", "丁.png"} << QString();
    QTest::newRow("a kind no route takes") << QStringList{"戊.doc"} << QString();
    QTest::newRow("cards and another kind") << QStringList{"甲.csv", "戊.doc"} << QString();
    QTest::newRow("no suffix") << QStringList{"noext"} << QString();
    QTest::newRow("a folder") << QStringList{"folder.csv"} << QString();
    QTest::newRow("a missing file") << QStringList{"己.csv"} << QString();
    QTest::newRow("a web address") << QStringList{"https://example.com/cards.csv"} << QString();
    QTest::newRow("a file and a web address")
        << QStringList{"甲.csv", "https://example.com/cards.csv"} << QString();
    QTest::newRow("a file on another machine")
        << QStringList{"sftp://example.com/cards.csv"} << QString();
    QTest::newRow("nothing") << QStringList() << QString();
}

void TestDrops::route()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, route);
    QStringList log;
    const std::vector<CardDropRoute> routes = testRoutes(log);
    QMimeData data;
    data.setUrls(m_folder.urls(dropped));

    QStringList files;
    const CardDropRoute *taker = routeDrop(routes, &data, files);

    QCOMPARE(taker ? taker->caption : QString(), route);
    QStringList expected;
    if (taker)
        for (const QString &name : dropped)
            expected.append(m_folder.path(name));
    QCOMPARE(files, expected);
}

// Files dropped anywhere on the window, edits included, go to their command
// once the drop is over, after the same rules as the menu.
void TestDrops::dropGoesToItsCommand_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("modifying");
    QTest::newRow("grid") << QStringLiteral("DBGrid1") << false;
    QTest::newRow("free area") << QStringLiteral("GroupBox1") << false;
    QTest::newRow("status bar") << QStringLiteral("StatusPanel2") << false;
    QTest::newRow("locked edit") << QStringLiteral("DBEName") << false;
    QTest::newRow("edit being changed") << QStringLiteral("DBEName") << true;
}

void TestDrops::dropGoesToItsCommand()
{
    QFETCH(QString, control);
    QFETCH(bool, modifying);
    TfrmMain &w = *m_fixture->window;
    QStringList log;
    new CardDrops(&w, testRoutes(log));
    if (modifying)
        w.ButMed->click();
    QWidget *target = w.findChild<QWidget *>(control);
    QVERIFY(target);
    if (target == w.DBGrid1)
        target = w.DBGrid1->viewport();
    const QString nameBefore = w.DBEName->text();
    // A file manager offers the files' addresses as text too.
    QMimeData data;
    data.setUrls(m_folder.urls({QStringLiteral("甲.csv"), QStringLiteral("丙.txt")}));
    data.setText(data.urls().first().toString());
    if (modifying)
        Application::instance().expectBox(
            {QStringLiteral("导入名片"),
             QStringLiteral("主窗口中有正在编辑的名片，请先保存或取消，再查询。"),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
            QMessageBox::Ok);

    QVERIFY(dragAndDrop(target, data));
    // The command runs once the drop is over.
    QCOMPARE(log, QStringList());
    QTRY_COMPARE(Application::instance().shownBoxes().size(), modifying ? 1 : 0);
    QTRY_COMPARE(log, modifying ? QStringList() : QStringList{QStringLiteral("import:2")});
    QCOMPARE(w.DBEName->text(), nameBefore);

    QMimeData other;
    other.setUrls(m_folder.urls({QStringLiteral("戊.doc")}));
    QVERIFY(!dragAndDrop(target, other, false));
}

// Text, or a web address, dragged from another program still goes into the
// edit under it.
void TestDrops::textStillDropsIntoAnEdit()
{
    TfrmMain &w = *m_fixture->window;
    QStringList log;
    new CardDrops(&w, testRoutes(log));
    w.ButMed->click();
    w.DBEWww->setFocus();
    w.DBEWww->clear();
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.com/"))});
    data.setText(QStringLiteral("https://example.com/"));

    QVERIFY(dragAndDrop(w.DBEWww, data));

    QCOMPARE(w.DBEWww->text(), QStringLiteral("https://example.com/"));
    QCOMPARE(log, QStringList());
    w.ButCan->click();
}

QTEST_MAIN(TestDrops)
#include "tst_drops.moc"
