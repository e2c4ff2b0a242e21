/*
 * Drives the card import and export windows from the main window and checks what they show and
 * what they write. Before each test, initFixture opens a main window over a card file of three
 * live cards and creates a temporary folder, and writeSource puts the files to import into that
 * folder. Most tests first register their checks with whenShown and expected file dialogs and
 * message boxes with Application. They then run the command by shortcut, command function or drop,
 * and afterwards compare the card file, the list and the status bar. Some tests build an
 * ImportWindow directly and call Preview, checking the mapping without going through the main
 * window.
 */
#include "AccessSamples.h"
#include "Application.h"
#include "BackgroundWork.h"
#include "CardMenu.h"
#include "CardStore.h"
#include "CardTransferCommands.h"
#include "ExportWindow.h"
#include "FaultVfs.h"
#include "GuiSupport.h"
#include "ImportWindow.h"
#include "ProgressWindow.h"
#include "QuickFindBox.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

using guisupport::listedNames;
using guisupport::MainWindowFixture;
using guisupport::whenShown;
using widgets::Application;
using widgets::FileDialogContent;

namespace {

// Expected text of the warning box when import is asked for while the main window has a card open
// for editing; refusals compares the box against it.
const QString editingRefusal = QStringLiteral("主窗口中有正在编辑的名片，请先保存或取消，再查询。");
// Names of the three fixture cards in the order the list shows them; tests append the imported
// names to this when they compare the list after an import.
const QStringList threeNames{QStringLiteral("张三"), QStringLiteral("李四"),
                             QStringLiteral("王五")};

// Expected content of the import file dialog: several files may be chosen, and the filters offer
// card files or anything. Each expectFileDialog call compares against it before handing back the
// chosen paths.
const FileDialogContent importDialog{
    FileDialogContent::Kind::OpenMany,
    QStringLiteral("导入名片"),
    {QStringLiteral("名片文件 (*.csv *.vcf *.txt)"), QStringLiteral("所有文件 (*)")},
    QString(),
    true,
    QString()};
// Expected content of the export save dialog; its filters come from ExportWindow::fileTypes, so
// the expectation follows any change there. Tests pick one of those types by index as the chosen
// filter.
const FileDialogContent exportDialog{FileDialogContent::Kind::Save,
                                     QStringLiteral("导出名片"),
                                     ExportWindow::fileTypes(),
                                     QString(),
                                     true,
                                     QString()};

// The text of a preview cell, by the grid title of its column.
QString previewCell(const ImportWindow &window, int row, const QString &title)
{
    // Looks the column up by its header title, so the checks do not depend on the column order the
    // preview uses.
    for (int c = 0; c < window.TblPreview->columnCount(); ++c)
        if (window.TblPreview->horizontalHeaderItem(c)->text() == title)
            return window.TblPreview->item(row, c) ? window.TblPreview->item(row, c)->text()
                                                   : QStringLiteral("<no item>");
    // Missing cells and columns return marker text rather than an empty string, so a comparison
    // with QString() fails instead of passing by accident.
    return QStringLiteral("<no column %1>").arg(title);
}

// Collects every line of the problems list in order, so a test can compare the whole list at once.
QStringList problems(const ImportWindow &window)
{
    // Empty when the window reports no problems.
    QStringList lines;
    for (int r = 0; r < window.LstProblems->count(); ++r)
        lines.append(window.LstProblems->item(r)->text());
    return lines;
}

// Builds the expected summary box after an import, e.g. importedBox(2, 0) expects the text for 2
// cards imported and 0 refused.
widgets::MessageBoxContent importedBox(int imported, int refused)
{
    return {QStringLiteral("导入名片"),
            QStringLiteral("导入了 %1 张名片，拒绝了 %2 张。").arg(imported).arg(refused),
            QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok};
}

} // namespace

// The import and export windows over the main window: the preview follows
// the user's choices, the import writes all or nothing, the export writes the
// cards asked for.
class TestTransfer : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void mappingChangeFollowsIntoTheCards();
    void nameColumnMappedByTheUser();
    void accessTableMappedAsCsv();
    void encodingChangeShowsInThePreview();
    void cutOffAndOn();
    void cancelHalfWayWritesNothing();
    void droppedFilesOpenTheImportWindow();
    void exportNarrowedList_data();
    void exportNarrowedList();
    void exportFoundCards();
    void exportEverythingWithDeleted();
    void refusals_data();
    void refusals();

private:
    // Writes the given bytes under the given name in the test's temporary folder and returns the
    // full path, for use as an import source.
    QString writeSource(const QString &name, const QByteArray &bytes);

    // Main window over its own card file; refusals and exportEverythingWithDeleted replace or drop
    // it.
    std::unique_ptr<MainWindowFixture> m_fixture;
    // Holds the source files and export targets; it is removed together with its contents when
    // reset.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestTransfer::initFixture()
{
    // Fresh card file with the three live cards for every test, so the ID > 3 queries below see
    // only imported rows.
    m_fixture = std::make_unique<MainWindowFixture>(testsupport::threeLiveCards());
    m_folder = std::make_unique<QTemporaryDir>();
    // QVERIFY returns early on failure, so a window that does not show stops the setup there.
    QVERIFY(m_fixture->show());
}

void TestTransfer::dropFixture()
{
    // The fixture is reset before the folder, so the main window is gone before the import and
    // export files are removed.
    m_fixture.reset();
    m_folder.reset();
}

QString TestTransfer::writeSource(const QString &name, const QByteArray &bytes)
{
    // The folder is created in initFixture, so this must not be called before it.
    const QString path = m_folder->filePath(name);
    testsupport::writeFile(path, bytes);
    return path;
}

// A column the headers leave out is taken in once the user maps it, and a
// mapped one is left out; the preview and then the card file follow.
void TestTransfer::mappingChangeFollowsIntoTheCards()
{
    // Reference to the window the fixture owns; it stays valid as long as m_fixture is not
    // replaced.
    TfrmMain &w = *m_fixture->window;
    const QString source = writeSource(QStringLiteral("cards.csv"),
                                       QStringLiteral("姓名,单位名称,备忘\n赵六,丁公司,老朋友\n"
                                                      "孙七,戊公司,同学\n")
                                           .toUtf8());
    // Registered before the shortcut, so the dialog the command opens gets this source path
    // without user input.
    Application::instance().expectFileDialog(importDialog, {source});
    Application::instance().expectBox(importedBox(2, 0), QMessageBox::Ok);
    // QCOMPARE inside the lambda returns only from the lambda, so this flag, set after the last
    // check, is what tells the test body that every check there passed.
    bool checked = false;
    whenShown<ImportWindow>([&checked](ImportWindow &import) {
        // Three header columns give three mapping rows: column 0 holds the header, column 1 the
        // first data row's value, and column 2 the combo box with the chosen field.
        QCOMPARE(import.TblMapping->rowCount(), 3);
        QCOMPARE(import.TblMapping->item(2, 0)->text(), QStringLiteral("备忘"));
        QCOMPARE(import.TblMapping->item(2, 1)->text(), QStringLiteral("老朋友"));
        auto *memo = qobject_cast<QComboBox *>(import.TblMapping->cellWidget(2, 2));
        auto *company = qobject_cast<QComboBox *>(import.TblMapping->cellWidget(1, 2));
        QCOMPARE(memo->currentText(), QStringLiteral("不导入"));
        QCOMPARE(company->currentText(), QStringLiteral("单位名称"));
        QCOMPARE(previewCell(import, 0, QStringLiteral("经营范围")), QString());

        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the
        // test emits it by hand to make the window react as if the user had chosen.
        memo->setCurrentIndex(memo->findText(QStringLiteral("经营范围")));
        emit memo->activated(memo->currentIndex());
        // QTRY_COMPARE retries while events are processed, allowing the preview to refresh after
        // the signal.
        QTRY_COMPARE(previewCell(import, 0, QStringLiteral("经营范围")), QStringLiteral("老朋友"));
        // The combo box is fetched again after the first change instead of keeping the earlier
        // pointer, which would rely on the row's widget surviving the preview refresh.
        company = qobject_cast<QComboBox *>(import.TblMapping->cellWidget(1, 2));
        company->setCurrentIndex(company->findText(QStringLiteral("不导入")));
        emit company->activated(company->currentIndex());
        QTRY_COMPARE(previewCell(import, 1, QStringLiteral("单位名称")), QString());
        QCOMPARE(previewCell(import, 1, QStringLiteral("经营范围")), QStringLiteral("同学"));
        // Both rows still pass after the remapping: 2 cards, 2 importable, 0 refused.
        QCOMPARE(import.LabCounts->text(), QStringLiteral("共 2 张名片：可导入 2 张，拒绝 0 张"));
        checked = true;
        import.ButImport->click();
    });

    // The window opens from Ctrl+I; the test reads checked right after this call, so the checks
    // registered above must have run by then.
    QTest::keyClick(&w, Qt::Key_I, Qt::ControlModifier);

    // If a check in the lambda failed, the click was never made and this flag stays false.
    QVERIFY(checked);
    QCOMPARE(
        testsupport::rows(m_fixture->path(),
                          QStringLiteral("select Name, Dept, Des, Del from Dept where ID > 3")),
        (QList<QStringList>{{"赵六", testsupport::null, "老朋友", "否"},
                            {"孙七", testsupport::null, "同学", "否"}}));
    QCOMPARE(listedNames(w.cardQuery()), threeNames + QStringList({"赵六", "孙七"}));
    // Status bar panel 6 holds the card count: three fixture cards plus two imported make 5.
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("5"));
}

// A file whose headers name no name column cannot be imported as it reads,
// but its columns are shown, and mapping one of them to the name lets it in.
void TestTransfer::nameColumnMappedByTheUser()
{
    const QString source = writeSource(QStringLiteral("contacts.csv"),
                                       QStringLiteral("客户,单位名称\n赵六,丁公司\n").toUtf8());
    // Built directly and never shown; Preview reads the file and fills the mapping without the
    // main window's command.
    ImportWindow import(m_fixture->path(), {source});
    import.Preview();
    QVERIFY(!import.ButImport->isEnabled());
    // With no header mapped to the name the file cannot be imported as it stands, so the import
    // button is off and this message stands in place of the counts.
    QCOMPARE(import.LabCounts->text(), QStringLiteral("无法读取要导入的文件"));
    // The columns are still listed with their first values, so the user can map one of them.
    QCOMPARE(import.TblMapping->rowCount(), 2);
    QCOMPARE(import.TblMapping->item(0, 0)->text(), QStringLiteral("客户"));
    QCOMPARE(import.TblMapping->item(0, 1)->text(), QStringLiteral("赵六"));
    auto *contact = qobject_cast<QComboBox *>(import.TblMapping->cellWidget(0, 2));
    QCOMPARE(contact->currentText(), QStringLiteral("不导入"));

    contact->setCurrentIndex(contact->findText(QStringLiteral("姓名")));
    emit contact->activated(contact->currentIndex());
    // Mapping the unknown header to the name column makes the single row importable.
    QTRY_VERIFY(import.ButImport->isEnabled());
    QCOMPARE(previewCell(import, 0, QStringLiteral("姓名")), QStringLiteral("赵六"));
    QCOMPARE(import.LabCounts->text(), QStringLiteral("共 1 张名片：可导入 1 张，拒绝 0 张"));
}

// An Access file without the old program's table shows the tables it has,
// and the columns of the one chosen with a sample each, mapped as a CSV
// file's columns are: FirstName and LastName give the name; the user's
// choices follow into the preview.
void TestTransfer::accessTableMappedAsCsv()
{
    // Needs the sample Access file; the test does not go on without it.
    REQUIRE_ACCESS_SAMPLE(QStringLiteral("nwind.mdb"));
    const QString source = m_folder->filePath(QStringLiteral("northwind.mdb"));
    // The sample is copied into the temporary folder, so the import reads a copy and leaves the
    // shared sample untouched.
    QVERIFY(QFile::copy(testsupport::accessSample(QStringLiteral("nwind.mdb")), source));
    ImportWindow import(m_fixture->path(), {source});
    import.Preview();
    // The table chooser shows because the file lacks the expected table, and it lists the tables
    // the file does have.
    QVERIFY(import.CmbTable->isVisibleTo(&import));
    QVERIFY(import.CmbTable->findText(QStringLiteral("Employees")) >= 0);

    import.CmbTable->setCurrentIndex(import.CmbTable->findText(QStringLiteral("Employees")));
    // As with the combo boxes in the mapping, choosing a table needs activated emitted by hand.
    emit import.CmbTable->activated(import.CmbTable->currentIndex());
    QCOMPARE(import.LabFormat->text(), QStringLiteral("格式：Access 数据库，表 Employees"));
    // Finds the mapping row whose first column holds the given source column name, or -1 when
    // there is none.
    const auto row = [&import](const QString &column) {
        for (int r = 0; r < import.TblMapping->rowCount(); ++r)
            if (import.TblMapping->item(r, 0)->text() == column)
                return r;
        return -1;
    };
    // The field chooser of a source column sits in column 2 of that column's mapping row.
    const auto box = [&import, &row](const QString &column) {
        return qobject_cast<QComboBox *>(import.TblMapping->cellWidget(row(column), 2));
    };
    QCOMPARE(import.TblMapping->item(row(QStringLiteral("FirstName")), 1)->text(),
             QStringLiteral("Nancy"));
    // FirstName and LastName are mapped by default to the two halves of the name field, and the
    // preview joins them as first name then last name.
    QCOMPARE(box(QStringLiteral("FirstName"))->currentText(), QStringLiteral("姓名（名）"));
    QCOMPARE(box(QStringLiteral("LastName"))->currentText(), QStringLiteral("姓名（姓）"));
    QCOMPARE(box(QStringLiteral("Title"))->currentText(), QStringLiteral("职务"));
    QCOMPARE(previewCell(import, 0, QStringLiteral("姓名")), QStringLiteral("Nancy Davolio"));
    QCOMPARE(previewCell(import, 0, QStringLiteral("职务")),
             QStringLiteral("Sales Representative"));

    // Unmapping Title empties the title column of the preview; mapping City elsewhere then shows
    // its value there and leaves the city column empty.
    QComboBox *title = box(QStringLiteral("Title"));
    title->setCurrentIndex(title->findText(QStringLiteral("不导入")));
    emit title->activated(title->currentIndex());
    QTRY_COMPARE(previewCell(import, 0, QStringLiteral("职务")), QString());
    QComboBox *city = box(QStringLiteral("City"));
    city->setCurrentIndex(city->findText(QStringLiteral("经营范围")));
    emit city->activated(city->currentIndex());
    QTRY_COMPARE(previewCell(import, 0, QStringLiteral("经营范围")), QStringLiteral("Seattle"));
    QCOMPARE(previewCell(import, 0, QStringLiteral("城市")), QString());
}

// The encoding the user chooses decodes the file anew, and the preview shows
// what it reads.
void TestTransfer::encodingChangeShowsInThePreview()
{
    // The file is written in GB18030, so automatic detection has to recognise it, as the format
    // label below shows.
    QStringEncoder gb18030("GB18030");
    const QString source = writeSource(
        QStringLiteral("gbk.csv"), gb18030.encode(QStringLiteral("姓名,单位名称\n赵六,丁公司\n")));
    ImportWindow import(m_fixture->path(), {source});
    import.Preview();
    QCOMPARE(import.LabFormat->text(), QStringLiteral("格式：CSV，GB18030（自动识别）"));
    QCOMPARE(previewCell(import, 0, QStringLiteral("姓名")), QStringLiteral("赵六"));

    import.CmbEncoding->setCurrentIndex(import.CmbEncoding->findText(QStringLiteral("Big5")));
    emit import.CmbEncoding->activated(import.CmbEncoding->currentIndex());
    // A chosen encoding is labelled as chosen rather than detected, and the file is decoded again
    // with it.
    QCOMPARE(import.LabFormat->text(), QStringLiteral("格式：CSV，Big5（指定）"));
    // Big5 reads the same bytes as other characters, and finds no name column
    // among the headers it reads: the window says so and imports nothing.
    QCOMPARE(problems(import),
             QStringList{QStringLiteral("'%1' 的标题行中没有姓名列").arg(source)});
    QCOMPARE(import.TblPreview->rowCount(), 0);
    QVERIFY(!import.ButImport->isEnabled());

    import.CmbEncoding->setCurrentIndex(import.CmbEncoding->findText(QStringLiteral("UTF-8")));
    emit import.CmbEncoding->activated(import.CmbEncoding->currentIndex());
    QCOMPARE(import.LabFormat->text(), QStringLiteral("格式：CSV，UTF-8（指定）"));
    QVERIFY(!import.ButImport->isEnabled());

    import.CmbEncoding->setCurrentIndex(import.CmbEncoding->findText(QStringLiteral("GB18030")));
    emit import.CmbEncoding->activated(import.CmbEncoding->currentIndex());
    QCOMPARE(import.LabFormat->text(), QStringLiteral("格式：CSV，GB18030（指定）"));
    QCOMPARE(previewCell(import, 0, QStringLiteral("单位名称")), QStringLiteral("丁公司"));
    QVERIFY(import.ButImport->isEnabled());
}

// Two files import in one go: a value too long in the second refuses both
// and writes nothing, until the user lets the import cut it.
void TestTransfer::cutOffAndOn()
{
    TfrmMain &w = *m_fixture->window;
    const QString first =
        writeSource(QStringLiteral("a.csv"), QStringLiteral("姓名,部门\n赵六,销售部\n").toUtf8());
    const QString second = writeSource(QStringLiteral("b.csv"),
                                       QStringLiteral("姓名,部门\n孙七,技术研发部门一\n").toUtf8());
    // Digest of the card file before the import; comparing against it later shows that a refused
    // import changed nothing.
    const QByteArray before = testsupport::fileDigest(m_fixture->path());
    // Seven characters at two bytes each make the 14 bytes in this message against a limit of 10;
    // cutting keeps five characters, 10 bytes, as the later check shows.
    const QString tooLong =
        QStringLiteral("b.csv：第 1 张名片的部门“技术研发部门一”有 14 个字节，最多 10 个");
    Application::instance().expectBox(
        {QStringLiteral("导入名片"),
         QStringLiteral("没有导入任何名片：有 1 项内容超过了字段的长度。"
                        "勾选“截断过长的内容”可以截断它们后导入。"),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    // Second expected box, for the import that succeeds once cutting is on.
    Application::instance().expectBox(importedBox(2, 0), QMessageBox::Ok);
    bool checked = false;
    whenShown<ImportWindow>([&](ImportWindow &import) {
        QCOMPARE(problems(import), QStringList{tooLong});
        QCOMPARE(previewCell(import, 1, QStringLiteral("部门")), QStringLiteral("技术研发部门一"));
        // The rejected row is the first card of the second file, so rows are numbered within each
        // file, and the refused mark is added to the number.
        QCOMPARE(import.TblPreview->verticalHeaderItem(1)->text(), QStringLiteral("1（拒绝）"));
        QCOMPARE(import.LabCounts->text(), QStringLiteral("共 2 张名片：可导入 1 张，拒绝 1 张"));
        import.ButImport->click();
        // The refused import leaves the window open and the card file byte for byte as before.
        QVERIFY(import.isVisible());
        QCOMPARE(testsupport::fileDigest(m_fixture->path()), before);

        import.ChkCut->click();
        // With cutting on, the same problem is still listed, now with the cut value, and the row
        // is no longer refused.
        QCOMPARE(problems(import), QStringList{tooLong + QStringLiteral("，截为“技术研发部”")});
        QCOMPARE(previewCell(import, 1, QStringLiteral("部门")), QStringLiteral("技术研发部"));
        QCOMPARE(import.LabCounts->text(), QStringLiteral("共 2 张名片：可导入 2 张，拒绝 0 张"));
        checked = true;
        import.ButImport->click();
    });

    // The files are handed to the command directly, so no file dialog is expected in this test.
    importFilesCommand(w, {first, second});

    QVERIFY(checked);
    QCOMPARE(testsupport::rows(m_fixture->path(),
                               QStringLiteral("select Name, Part from Dept where ID > 3")),
             (QList<QStringList>{{"赵六", "销售部"}, {"孙七", "技术研发部"}}));
    // Three fixture cards plus the two imported ones make 5.
    QCOMPARE(w.StatusBar1->panelText(6), QStringLiteral("5"));
}

// 取消 in the progress window half way through a long import: the card file
// stays as it was, and the window stays open for another try.
void TestTransfer::cancelHalfWayWritesNothing()
{
    TfrmMain &w = *m_fixture->window;
    // 300,000 rows make the import long enough to be cancelled halfway.
    QByteArray csv = "Name,Dept,JPhone,JAddress\n";
    for (int i = 0; i < 300000; ++i)
        csv += "name" + QByteArray::number(i) + ",company,12345678,road\n";
    const QString source = writeSource(QStringLiteral("many.csv"), csv);
    const QByteArray before = testsupport::fileDigest(m_fixture->path());
    // The window shows at once, so that it is there before the work ends
    // however fast this machine reads the file.
    const int delay = widgets::progressWindowDelayMs();
    // With the delay at 0 the progress window shows at once; the scope guard restores the old
    // delay even when a check returns early.
    widgets::setProgressWindowDelayMs(0);
    const auto restoreDelay = qScopeGuard([delay] { widgets::setProgressWindowDelayMs(delay); });
    int cancelledAt = -1;
    bool stillOpen = false;
    whenShown<ImportWindow>([&](ImportWindow &import) {
        whenShown<widgets::ProgressWindow>([&](widgets::ProgressWindow &progress) {
            // Parented to the progress window, so the timer is deleted with it.
            auto *half = new QTimer(&progress);
            QObject::connect(half, &QTimer::timeout, &progress, [&progress, &cancelledAt, half] {
                // Polls every 5 ms and waits until at least half is done: with a maximum of
                // 300000, a value of 150000 gives 300000, which passes, and cancelledAt is then
                // 150000 * 100 / 300000 = 50.
                if (progress.bar->value() * 2 < progress.bar->maximum())
                    return;
                half->stop();
                cancelledAt = progress.bar->value() * 100 / progress.bar->maximum();
                progress.cancelButton->click();
            });
            half->start(5);
        });
        import.ButImport->click();
        // Read right after the cancelled import; the window is then closed with reject so that
        // importFilesCommand can return.
        stillOpen = import.isVisible();
        import.reject();
    });

    importFilesCommand(w, {source});

    // The percentage must show that the cancel came at or after half and before the end; on
    // failure the value is printed.
    QVERIFY2(cancelledAt >= 50 && cancelledAt < 100, qPrintable(QString::number(cancelledAt)));
    QVERIFY(stillOpen);
    // The cancelled import leaves the card file unchanged and the list showing only the fixture
    // cards.
    QCOMPARE(testsupport::fileDigest(m_fixture->path()), before);
    QCOMPARE(listedNames(w.cardQuery()), threeNames);
}

// Files dropped on the main window open the import window with them all.
void TestTransfer::droppedFilesOpenTheImportWindow()
{
    TfrmMain &w = *m_fixture->window;
    const QString csv =
        writeSource(QStringLiteral("甲.csv"), QStringLiteral("姓名\n赵六\n").toUtf8());
    const QString vcf = writeSource(QStringLiteral("乙.vcf"),
                                    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:孙七\r\nEND:VCARD\r\n");
    // One drag payload carries both files as local-file URLs.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(csv), QUrl::fromLocalFile(vcf)});
    Application::instance().expectBox(importedBox(2, 0), QMessageBox::Ok);
    QString format;
    whenShown<ImportWindow>([&format](ImportWindow &import) {
        format = import.LabFormat->text();
        import.ButImport->click();
    });
    const QPoint at(4, 4);
    // The enter event must be accepted before the drop is sent, since Qt only delivers a drop to a
    // widget that accepted the drag.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the grid viewport, the widget that receives drags on the main window.
    QApplication::sendEvent(w.DBGrid1->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.DBGrid1->viewport(), &drop);

    // QTRY_COMPARE gives the import time to finish after the drop before the list is checked.
    QTRY_COMPARE(listedNames(w.cardQuery()), threeNames + QStringList({"赵六", "孙七"}));
    // With several files the format label lists each file's format and encoding in turn, separated
    // by a semicolon.
    QCOMPARE(format, QStringLiteral(
                         "格式：甲.csv：CSV，UTF-8（自动识别）；乙.vcf：vCard，UTF-8（自动识别）"));
}

// A search narrows the list: the export window offers only the listed cards
// and writes them in the type chosen.
void TestTransfer::exportNarrowedList_data()
{
    // The index into ExportWindow::fileTypes chosen in the dialog: 0 and 1 are CSV in UTF-8 and
    // GB18030, 2 is vCard.
    QTest::addColumn<int>("type");
    // The bytes that 张三 must appear as in the file written for that type.
    QTest::addColumn<QByteArray>("zhang");
    QStringEncoder gb18030("GB18030");
    QTest::newRow("CSV, UTF-8") << 0 << QStringLiteral("张三").toUtf8();
    QTest::newRow("CSV, GB18030") << 1 << QByteArray(gb18030.encode(QStringLiteral("张三")));
    QTest::newRow("vCard") << 2 << QStringLiteral("FN:张三").toUtf8();
}

void TestTransfer::exportNarrowedList()
{
    QFETCH(int, type);
    QFETCH(QByteArray, zhang);
    TfrmMain &w = *m_fixture->window;
    // Narrows the list to the cards in 北京, which take in 张三 and 王五 but not 李四.
    w.listCards(QStringLiteral("select * from Dept where del='否' and City='北京'"));
    const QString target = m_folder->filePath(QStringLiteral("out"));
    // The target has no extension, so the export adds one from the chosen type, and the summary
    // box shows that path.
    const QString written = target + (type == 2 ? ".vcf" : ".csv");
    Application::instance().expectFileDialog(exportDialog, {target},
                                             ExportWindow::fileTypes()[type]);
    Application::instance().expectBox({QStringLiteral("导出名片"),
                                       QStringLiteral("导出了 2 张名片到 '%1'。").arg(written),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    bool listed = false;
    whenShown<ExportWindow>([&listed](ExportWindow &exportWindow) {
        // The window opens with only the listed cards chosen, and it counts them.
        listed = exportWindow.ChkListed->isChecked();
        QCOMPARE(exportWindow.LabCards->text(), QStringLiteral("列出了 2 张名片"));
        exportWindow.ButExport->click();
    });

    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);

    QVERIFY(listed);
    const QByteArray bytes = testsupport::fileBytes(written);
    QVERIFY(bytes.contains(zhang));
    // The vCard is read back as UTF-8 like the UTF-8 CSV, and only type 1 as GB18030.
    QStringEncoder encoder(type == 1 ? "GB18030" : "UTF-8");
    QVERIFY(bytes.contains(QByteArray(encoder.encode(QStringLiteral("王五")))));
    QVERIFY(!bytes.contains(QByteArray(encoder.encode(QStringLiteral("李四")))));
}

// The whole list, unnarrowed, with the deleted cards marked.
void TestTransfer::exportEverythingWithDeleted()
{
    // Replaces the shared fixture with one whose card file marks 李四 as deleted; the assignment
    // drops the old window first.
    m_fixture = std::make_unique<MainWindowFixture>(
        testsupport::threeLiveCards(),
        QStringLiteral("update Dept set Del='是' where Name='李四'"));
    QVERIFY(m_fixture->show());
    TfrmMain &w = *m_fixture->window;
    const QString target = m_folder->filePath(QStringLiteral("all.csv"));
    Application::instance().expectFileDialog(exportDialog, {target});
    Application::instance().expectBox({QStringLiteral("导出名片"),
                                       QStringLiteral("导出了 3 张名片到 '%1'。").arg(target),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    whenShown<ExportWindow>([](ExportWindow &exportWindow) {
        // Without a narrowed list, the window does not start with only the listed cards chosen.
        QVERIFY(!exportWindow.ChkListed->isChecked());
        // Taking the deleted cards in makes 3 cards where the live ones would be 2.
        exportWindow.ChkDeleted->click();
        exportWindow.ButExport->click();
    });

    exportCardsCommand(w);

    const QString text = QString::fromUtf8(testsupport::fileBytes(target));
    // The deleted card is written with its deleted mark.
    QVERIFY(text.contains(QStringLiteral("已删除")));
    QVERIFY(text.contains(QStringLiteral("李四")));
}

// The find box narrows the list to the cards it finds: those are the listed
// cards that go, not every card of the list's statement.
void TestTransfer::exportFoundCards()
{
    TfrmMain &w = *m_fixture->window;
    // Lists every card, so the count below comes from the find box alone.
    w.listCards(store::baseStatement);
    w.openQuickFind();
    auto *box = w.findChild<QuickFindBox *>();
    QVERIFY(box);
    box->EditFind->setText(QStringLiteral("李"));
    // Only 李四 matches, so the listed count drops to 1.
    QTRY_COMPARE(w.listedCount(), 1);
    const QString target = m_folder->filePath(QStringLiteral("found.csv"));
    Application::instance().expectFileDialog(exportDialog, {target}, ExportWindow::fileTypes()[0]);
    Application::instance().expectBox({QStringLiteral("导出名片"),
                                       QStringLiteral("导出了 1 张名片到 '%1'。").arg(target),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    bool listed = false;
    whenShown<ExportWindow>([&listed](ExportWindow &exportWindow) {
        listed = exportWindow.ChkListed->isChecked();
        QCOMPARE(exportWindow.LabCards->text(), QStringLiteral("列出了 1 张名片"));
        exportWindow.ButExport->click();
    });

    exportCardsCommand(w);

    QVERIFY(listed);
    const QString text = QString::fromUtf8(testsupport::fileBytes(target));
    QVERIFY2(text.contains(QStringLiteral("李四")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("张三")), qPrintable(text));
    // Escape closes the find box, so it does not carry over to later tests.
    QTest::keyClick(box->EditFind, Qt::Key_Escape);
}

// Import refuses while a card is edited and on a read-only file; export reads
// only and goes ahead in both cases.
void TestTransfer::refusals_data()
{
    // Whether the card file is opened read-only; only import is expected to refuse in that case.
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("refusal");
    const QString readOnly = QStringLiteral("数据库文件或它所在的文件夹是只读的，不能写入，"
                                            "这次操作没有完成。请取得写权限后再试。文件：'%1'");
    // An empty refusal means export is expected to open its window instead of a warning.
    QTest::newRow("import while editing") << false << "导入名片…" << editingRefusal;
    QTest::newRow("import, read-only file") << true << "导入名片…" << readOnly;
    QTest::newRow("export while editing") << false << "导出名片…" << QString();
    QTest::newRow("export, read-only file") << true << "导出名片…" << QString();
}

void TestTransfer::refusals()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, item);
    QFETCH(QString, refusal);
    // Drops the shared fixture, so this test's own window over its own file is the only one.
    m_fixture.reset();
    testsupport::TempCardFile cards(testsupport::threeLiveCards());
    // The file layer is told to open files read-only as the row asks, and is cleared right after
    // the window is built, so the setting covers the opening done during construction.
    faultvfs::install();
    faultvfs::openReadOnly(readOnly);
    TfrmMain w(cards.path());
    faultvfs::clear();
    QVERIFY(guisupport::showActive(&w));
    if (!readOnly)
        w.ButMed->click();
    bool exportShown = false;
    if (refusal.isEmpty())
        whenShown<ExportWindow>([&exportShown](ExportWindow &exportWindow) {
            exportShown = true;
            exportWindow.reject();
        });
    else
        Application::instance().expectBox({commandCaption(item),
                                           readOnly ? refusal.arg(cards.path()) : refusal,
                                           QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                                          QMessageBox::Ok);

    QTest::keyClick(&w, item == QStringLiteral("导入名片…") ? Qt::Key_I : Qt::Key_E,
                    Qt::ControlModifier);

    // The export window shows exactly in the rows with no refusal.
    QCOMPARE(exportShown, refusal.isEmpty());
    // A refusal leaves the card edit as it was: still open in the editing rows, never started in
    // the read-only ones.
    QCOMPARE(w.cardBeingEdited(), !readOnly);
}

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
