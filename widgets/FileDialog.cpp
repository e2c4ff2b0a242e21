/*
 * Describes and runs the application's file dialogs: FileDialogContent states what a dialog asks
 * for, describe() renders that as text, and execFileDialog() builds a QFileDialog from it and
 * returns the chosen files.
 */
#include "FileDialog.h"

#include <QFileDialog>

namespace widgets {

bool FileDialogContent::operator==(const FileDialogContent &other) const
{
    // folder is not compared, so two dialogs that differ only in their start folder are equal.
    return kind == other.kind && caption == other.caption && filters == other.filters &&
           defaultSuffix == other.defaultSuffix && confirmOverwrite == other.confirmOverwrite;
}

QString FileDialogContent::describe() const
{
    // Indexed by the Kind value, so these names follow the enum's order. A save without the
    // overwrite question, with filters A (*.a) and B (*.b), reads [save, caption "X", filters "A
    // (*.a);;B (*.b)", suffix "mdb", no overwrite question].
    static const char *const kinds[] = {"open", "open many", "save"};
    return QStringLiteral("[%1, caption \"%2\", filters \"%3\", suffix \"%4\"%5]")
        .arg(QLatin1String(kinds[int(kind)]), caption, filters.join(QStringLiteral(";;")),
             defaultSuffix,
             kind == Kind::Save && !confirmOverwrite ? QStringLiteral(", no overwrite question")
                                                     : QString());
}

QStringList execFileDialog(const FileDialogContent &content, QWidget *parent,
                           QString *selectedFilter)
{
    QFileDialog dialog(parent, content.caption, content.folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setNameFilters(content.filters);
    switch (content.kind) {
    case FileDialogContent::Kind::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogContent::Kind::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogContent::Kind::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The option is the inverse of confirmOverwrite, so false turns the question off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !content.confirmOverwrite);
        break;
    }
    dialog.setDefaultSuffix(content.defaultSuffix);
    // On cancel the returned list is empty and selectedFilter is left as it was.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

} // namespace widgets
