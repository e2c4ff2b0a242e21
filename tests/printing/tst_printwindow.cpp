// 打印…: the print window over the listed cards, its preview following each
// choice, the PDF it exports and the printer it prints to.

#include "Application.h"
#include "BackgroundWork.h"
#include "CardGroups.h"
#include "CardStore.h"
#include "GuiSupport.h"
#include "PdfText.h"
#include "PrintWindow.h"
#include "ProgressWindow.h"
#include "QuickFindBox.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPrintDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using guisupport::MainWindowFixture;
using guisupport::whenShown;
using testsupport::card;
using widgets::Application;
using widgets::FileDialogContent;

namespace {

const FileDialogContent pdfDialog{FileDialogContent::Kind::Save,
                                  QStringLiteral("导出 PDF"),
                                  {QStringLiteral("PDF 文件 (*.pdf)")},
                                  QStringLiteral("pdf"),
                                  true,
                                  QString()};

widgets::MessageBoxContent exportedBox(int cards, int pages, const QString &target)
{
    return {QStringLiteral("导出 PDF"),
            QStringLiteral("导出了 %1 张名片（%2 页）到 '%3'。").arg(cards).arg(pages).arg(target),
            QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok};
}

// count live cards named 卡片01, 卡片02, ...
std::vector<cardfile::Card> numberedCards(int count)
{
    std::vector<cardfile::Card> cards;
    for (int i = 1; i <= count; ++i)
        cards.push_back(card({{"Name", QStringLiteral("卡片%1").arg(i, 4, 10, QLatin1Char('0'))},
                              {"Dept", "某某有限公司"},
                              {"JAddress", "北京市海淀区中关村大街1号"},
                              {"Del", "否"}}));
    return cards;
}

// The names in the PDF's text, in order.
QStringList namesIn(const QString &pdf, const QStringList &names)
{
    QStringList found;
    for (const pdftext::Word &word : pdftext::words(pdf))
        if (names.contains(word.text))
            found.append(word.text);
    return found;
}

} // namespace

class TestPrintWindow : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void dropFixture() override;

private slots:
    void initTestCase();
    void printsTheListedCards();
    void printsTheFoundCards();
    void previewFollowsEachChoice();
    void selectedCardsAndGroups();
    void printsThroughThePrintDialog();
    void cancelledExportWritesNothing();

private:
    // A print window over the live cards of a file of count cards.
    PrintWindow &openWindow(int count);

    std::unique_ptr<testsupport::TempCardFile> m_file;
    std::unique_ptr<PrintWindow> m_window;
    QTemporaryDir m_folder;
};

void TestPrintWindow::initTestCase()
{
    if (!pdftext::available())
        QSKIP(pdftext::missing);
}

void TestPrintWindow::dropFixture()
{
    m_window.reset();
    m_file.reset();
}

PrintWindow &TestPrintWindow::openWindow(int count)
{
    m_file = std::make_unique<testsupport::TempCardFile>(numberedCards(count));
    m_window = std::make_unique<PrintWindow>(m_file->path(), store::baseStatement, QStringList(),
                                             count, false);
    m_window->Preview();
    m_window->show();
    return *m_window;
}

// Ctrl+P after a search: the window offers the two cards listed, and its PDF
// holds them and no other.
void TestPrintWindow::printsTheListedCards()
{
    MainWindowFixture fixture(testsupport::threeLiveCards());
    QVERIFY(fixture.show());
    TfrmMain &w = *fixture.window;
    w.listCards(QStringLiteral("select * from Dept where del='否' and City=$1"), {"北京"});
    const QString target = m_folder.filePath(QStringLiteral("北京.pdf"));
    Application::instance().expectFileDialog(pdfDialog, {target});
    Application::instance().expectBox(exportedBox(2, 1, target), QMessageBox::Ok);
    bool shown = false;
    whenShown<PrintWindow>([&shown](PrintWindow &print) {
        // A failed check closes the window, and the test ends.
        const auto close = qScopeGuard([&print] { print.reject(); });
        QCOMPARE(print.RadListed->text(), QStringLiteral("列出的名片（2 张）"));
        QVERIFY(print.RadListed->isChecked());
        QCOMPARE(print.LabPages->text(), QStringLiteral("2 张名片，共 1 页"));
        QCOMPARE(print.PrvPages->pageCount(), 1);
        print.ButPdf->click();
        shown = true;
    });

    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);

    QVERIFY(shown);
    QCOMPARE(namesIn(target, {"张三", "李四", "王五"}), QStringList({"王五", "张三"}));
}

// With the find box open, the listed cards are the ones it found.
void TestPrintWindow::printsTheFoundCards()
{
    MainWindowFixture fixture(testsupport::threeLiveCards());
    QVERIFY(fixture.show());
    TfrmMain &w = *fixture.window;
    w.openQuickFind();
    auto *box = w.findChild<QuickFindBox *>();
    QVERIFY(box);
    box->EditFind->setText(QStringLiteral("李"));
    QTRY_COMPARE(w.listedCount(), 1);
    const QString target = m_folder.filePath(QStringLiteral("李.pdf"));
    Application::instance().expectFileDialog(pdfDialog, {target});
    Application::instance().expectBox(exportedBox(1, 1, target), QMessageBox::Ok);
    bool shown = false;
    whenShown<PrintWindow>([&shown](PrintWindow &print) {
        const auto close = qScopeGuard([&print] { print.reject(); });
        QCOMPARE(print.RadListed->text(), QStringLiteral("列出的名片（1 张）"));
        QVERIFY(print.RadListed->isChecked());
        print.ButPdf->click();
        shown = true;
    });

    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);

    QVERIFY(shown);
    QCOMPARE(namesIn(target, {"张三", "李四", "王五"}), QStringList({"李四"}));
}

// Each choice lays the pages out again, and the preview shows them.
void TestPrintWindow::previewFollowsEachChoice()
{
    PrintWindow &print = openWindow(24);
    const int listPages = print.PrvPages->pageCount();
    QCOMPARE(listPages, print.pages().pageCount());
    QVERIFY(print.GrpColumns->isEnabled());
    QVERIFY(!print.SpnFirstLabel->isEnabled());

    print.RadCards->click();
    QCOMPARE(print.PrvPages->pageCount(), 3);
    QCOMPARE(print.LabPages->text(), QStringLiteral("24 张名片，共 3 页"));
    QVERIFY(!print.GrpColumns->isEnabled());
    print.RadLandscape->click();
    QCOMPARE(print.PrvPages->pageCount(), 3);
    QCOMPARE(print.pages().pageLayout().orientation(), QPageLayout::Landscape);
    print.CmbPaper->setCurrentIndex(1);
    emit print.CmbPaper->activated(1);
    QCOMPARE(print.PrvPages->pageCount(), 6);
    QCOMPARE(print.pages().pageLayout().pageSize().id(), QPageSize::A5);

    print.RadLabels->click();
    QCOMPARE(print.PrvPages->pageCount(), 1);
    QVERIFY(!print.GrpPaper->isEnabled());
    QVERIFY(print.SpnFirstLabel->isEnabled());
    QCOMPARE(print.pages().pageLayout().pageSize().id(), QPageSize::A4);
    print.SpnFirstLabel->setValue(2);
    QCOMPARE(print.PrvPages->pageCount(), 2);
    QCOMPARE(print.pages().options().firstLabel, 1);

    print.RadList->click();
    QVERIFY(print.GrpColumns->isEnabled());
    QListWidgetItem *phone = print.LstColumns->item(5);
    QCOMPARE(phone->text(), QStringLiteral("办公电话"));
    phone->setCheckState(Qt::Unchecked);
    QCOMPARE(print.pages().options().listColumns,
             (std::vector<int>{cardfile::column::Name, cardfile::column::Dept,
                               cardfile::column::Part, cardfile::column::Job,
                               cardfile::column::Moblio, cardfile::column::E_Mail}));
}

// The selected cards and a group's are read when chosen; the listed ones
// again after them.
void TestPrintWindow::selectedCardsAndGroups()
{
    m_file = std::make_unique<testsupport::TempCardFile>(numberedCards(30));
    cardfile::addToGroups(m_file->path(), {"客户"}, {2, 4, 6, 8});
    cardfile::addToGroups(m_file->path(), {"供应商"}, {1});
    m_window = std::make_unique<PrintWindow>(m_file->path(), store::baseStatement, QStringList(),
                                             30, false);
    PrintWindow &print = *m_window;
    print.setSelectedCards({3, 5});
    print.Preview();
    print.show();
    QCOMPARE(print.LabPages->text(), QStringLiteral("30 张名片，共 1 页"));
    QCOMPARE(print.RadSelected->text(), QStringLiteral("选中的名片（2 张）"));
    QVERIFY(print.RadSelected->isEnabled());
    QCOMPARE(print.CmbGroup->count(), 2);

    print.RadSelected->click();
    QCOMPARE(print.LabPages->text(), QStringLiteral("2 张名片，共 1 页"));
    QCOMPARE(print.pages().cards().value(0, cardfile::column::Name), QStringLiteral("卡片0003"));

    print.CmbGroup->setCurrentIndex(print.CmbGroup->findText(QStringLiteral("客户")));
    emit print.CmbGroup->activated(print.CmbGroup->currentIndex());
    QVERIFY(print.RadGroup->isChecked());
    QCOMPARE(print.LabPages->text(), QStringLiteral("4 张名片，共 1 页"));
    print.CmbGroup->setCurrentIndex(print.CmbGroup->findText(QStringLiteral("供应商")));
    emit print.CmbGroup->activated(print.CmbGroup->currentIndex());
    QCOMPARE(print.LabPages->text(), QStringLiteral("1 张名片，共 1 页"));

    print.RadListed->click();
    QCOMPARE(print.LabPages->text(), QStringLiteral("30 张名片，共 1 页"));
}

// 打印… prints the pages through Qt's print dialog; here to its PDF file.
void TestPrintWindow::printsThroughThePrintDialog()
{
    PrintWindow &print = openWindow(3);
    print.RadCards->click();
    const QString target = m_folder.filePath(QStringLiteral("printed.pdf"));
    bool accepted = false;
    whenShown<QPrintDialog>([&](QPrintDialog &dialog) {
        const auto close = qScopeGuard([&dialog, &accepted] {
            if (!accepted)
                dialog.reject();
        });
        auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(file);
        file->setText(target);
        accepted = true;
        dialog.accept();
    });
    print.ButPrint->click();
    QVERIFY(accepted);
    QTRY_VERIFY(QFile::exists(target));
    QCOMPARE(namesIn(target, {"卡片0001", "卡片0002", "卡片0003"}),
             QStringList({"卡片0001", "卡片0002", "卡片0003"}));
}

// 取消 while the PDF is written: no file, no box, and the window stays.
void TestPrintWindow::cancelledExportWritesNothing()
{
    PrintWindow &print = openWindow(2000);
    print.RadCards->click();
    const QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("cancelled.pdf"));
    Application::instance().expectFileDialog(pdfDialog, {target});
    const int delay = widgets::progressWindowDelayMs();
    widgets::setProgressWindowDelayMs(0);
    const auto restoreDelay = qScopeGuard([delay] { widgets::setProgressWindowDelayMs(delay); });
    bool cancelled = false;
    whenShown<widgets::ProgressWindow>([&cancelled](widgets::ProgressWindow &progress) {
        cancelled = true;
        progress.cancelButton->click();
    });
    print.ButPdf->click();
    QVERIFY(cancelled);
    QVERIFY(print.isVisible());
    QCOMPARE(testsupport::entries(folder.path()), QStringList());
}

QTEST_MAIN(TestPrintWindow)
#include "tst_printwindow.moc"
