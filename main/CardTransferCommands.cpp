/*
 * Runs the main window's import and export of cards. importCardsCommand asks for one or more
 * files, starting in the card file's folder, and hands a non-empty choice to importFilesCommand.
 * That command previews the files in a modal ImportWindow and, once the import is accepted and has
 * produced a result, lists the whole card file again and reports the result. exportCardsCommand
 * gives ExportWindow the list's statement, parameters and count, then reports how many cards went
 * where.
 */
#include "CardTransferCommands.h"

#include "Application.h"
#include "CardFileMessages.h"
#include "CardStore.h"
#include "ExportWindow.h"
#include "ImportWindow.h"
#include "Query.h"
#include "TfrmMain.h"

#include <QDir>
#include <QFileInfo>

using widgets::Application;
using widgets::FileDialogContent;

void importCardsCommand(TfrmMain &window)
{
    const QStringList files = Application::instance().FileDialog(
        {FileDialogContent::Kind::OpenMany,
         QStringLiteral("导入名片"),
         {QStringLiteral("名片文件 (*.csv *.vcf *.txt)"), QStringLiteral("所有文件 (*)")},
         QString(),
         true,
         dialogFolder(window.CardFilePath())});
    if (!files.isEmpty())
        importFilesCommand(window, files);
}

void importFilesCommand(TfrmMain &window, const QStringList &files)
{
    ImportWindow import(window.CardFilePath(), files, &window);
    import.Preview();
    // Nothing changes when the dialog is cancelled or reports no import result.
    if (import.exec() != QDialog::Accepted || !import.imported())
        return;
    // Setting the base statement before reloading drops any narrowing statement, so the imported
    // cards can appear in the list.
    window.Cards->CurrentSQL = store::baseStatement;
    window.Cards->ReloadCards();
    window.ShowCardCount();
    Application::instance().MessageBox({import.windowTitle(), importedText(*import.imported()),
                                        QMessageBox::Information, QMessageBox::Ok,
                                        QMessageBox::Ok});
}

void exportCardsCommand(TfrmMain &window)
{
    // Read before the dialog opens, so the count is the list as the user sees it now.
    const int listed = window.ADOQuery1->RecordCount();
    ExportWindow exportWindow(window.CardFilePath(), window.Cards->CurrentSQL, listed,
                              window.Cards->CurrentSQL != store::baseStatement, &window);
    exportWindow.setListParameters(window.ADOQuery1->Parameters);
    if (exportWindow.exec() != QDialog::Accepted)
        return;
    Application::instance().MessageBox({exportWindow.windowTitle(),
                                        QStringLiteral("导出了 %1 张名片到 '%2'。")
                                            .arg(exportWindow.exported())
                                            .arg(QDir::toNativeSeparators(exportWindow.target())),
                                        QMessageBox::Information, QMessageBox::Ok,
                                        QMessageBox::Ok});
}
