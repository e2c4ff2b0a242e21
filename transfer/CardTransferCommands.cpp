#include "CardTransferCommands.h"

#include "Application.h"
#include "CardFileMessages.h"
#include "CardStore.h"
#include "CardWindow.h"
#include "ExportWindow.h"
#include "ImportWindow.h"

#include <QDir>
#include <QFileInfo>

using widgets::Application;
using widgets::FileDialogContent;

void importCardsCommand(CardWindow &window)
{
    const QStringList files = Application::instance().FileDialog(
        {FileDialogContent::Kind::OpenMany,
         QStringLiteral("导入名片"),
         {QStringLiteral("名片文件 (*.csv *.vcf *.txt)"), QStringLiteral("所有文件 (*)")},
         QString(),
         true,
         dialogFolder(window.cardFilePath())});
    if (!files.isEmpty())
        importFilesCommand(window, files);
}

void importFilesCommand(CardWindow &window, const QStringList &files)
{
    ImportWindow import(window.cardFilePath(), files, &window);
    import.Preview();
    if (import.exec() != QDialog::Accepted || !import.imported())
        return;
    window.listCards(store::baseStatement);
    Application::instance().MessageBox({import.windowTitle(), importedText(*import.imported()),
                                        QMessageBox::Information, QMessageBox::Ok,
                                        QMessageBox::Ok});
}

void exportCardsCommand(CardWindow &window)
{
    // Cards narrowed by the find box are the ones listed: those go, not all
    // that the list's statement gives.
    const std::optional<std::vector<qint64>> found = window.foundCardIds();
    ExportWindow exportWindow(window.cardFilePath(), window.listStatement(), window.listedCount(),
                              found || window.listStatement() != store::baseStatement, &window);
    exportWindow.setListParameters(window.listParameters());
    if (found)
        exportWindow.setFoundCards(std::vector<long long>(found->begin(), found->end()));
    if (exportWindow.exec() != QDialog::Accepted)
        return;
    Application::instance().MessageBox({exportWindow.windowTitle(),
                                        QStringLiteral("导出了 %1 张名片到 '%2'。")
                                            .arg(exportWindow.exported())
                                            .arg(QDir::toNativeSeparators(exportWindow.target())),
                                        QMessageBox::Information, QMessageBox::Ok,
                                        QMessageBox::Ok});
}
