// The card menu's items for deleted cards, duplicates and the check refuse
// while a card is being edited, and the ones that write refuse a read-only
// file; the check still runs on it.

#include "Application.h"
#include "CardMenu.h"
#include "CheckWindow.h"
#include "FaultVfs.h"
#include "GuiSupport.h"
#include "MenuItem.h"
#include "TestSupport.h"

#include <QtTest>

using widgets::Application;

class TestRefusals : public guisupport::WindowTest
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
};

void TestRefusals::refusals_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("refusal");

    const QString editing = QStringLiteral("主窗口中有正在编辑的名片，请先保存或取消，再查询。");
    const QString readOnly = QStringLiteral("数据库文件或它所在的文件夹是只读的，不能写入，"
                                            "这次操作没有完成。请取得写权限后再试。文件：'%1'");
    for (const char *item : {"已删除的名片…", "查找重复名片…", "检查名片文件…"}) {
        const QString text = QString::fromUtf8(item);
        QTest::addRow("%s while editing", item) << text << false << true << editing;
        QTest::addRow("%s on a read-only file", item)
            << text << true << false
            << (text == QStringLiteral("检查名片文件…") ? QString() : readOnly);
    }
}

void TestRefusals::refusals()
{
    QFETCH(QString, item);
    QFETCH(bool, readOnly);
    QFETCH(bool, editing);
    QFETCH(QString, refusal);
    testsupport::TempCardFile cards(testsupport::threeLiveCards());
    faultvfs::install();
    faultvfs::openReadOnly(readOnly);
    TfrmMain w(cards.path());
    faultvfs::clear();
    QVERIFY(guisupport::showActive(&w));
    if (editing)
        w.ButNew->click();
    const QByteArray before = testsupport::fileDigest(cards.path());
    if (!refusal.isEmpty())
        Application::instance().expectBox({commandCaption(item), refusal.arg(cards.path()),
                                           QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                                          QMessageBox::Ok);

    QVERIFY(chooseMenuItem(w, item));

    // A refused item opens no window of its own; the check opens its window.
    QCOMPARE(w.findChildren<QDialog *>().size(), refusal.isEmpty() ? 1 : 0);
    if (refusal.isEmpty())
        QVERIFY(w.findChild<CheckWindow *>());
    QCOMPARE(w.cardBeingEdited(), editing);
    QCOMPARE(testsupport::fileDigest(cards.path()), before);
}

QTEST_MAIN(TestRefusals)
#include "tst_refusals.moc"
