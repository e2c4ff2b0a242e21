#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace widgets {

// What a file dialog asks for: enough to tell one dialog from another.
struct FileDialogContent
{
    enum class Kind
    {
        // One existing file.
        Open,
        // One or more existing files.
        OpenMany,
        // A file name to write, which need not exist yet.
        Save
    };

    Kind kind = Kind::Open;
    QString caption;
    // Name filters in Qt's form ("名片文件 (*.mdb)"); the first one is selected.
    QStringList filters;
    // Added to a file name typed without a suffix ("mdb", no period).
    QString defaultSuffix;
    // Whether a save asks before it names an existing file. A command that
    // refuses existing files says so itself.
    bool confirmOverwrite = true;
    // The folder the dialog starts in. It changes from run to run, so it plays
    // no part in telling dialogs apart.
    QString folder;

    bool operator==(const FileDialogContent &other) const;
    QString describe() const;
};

// Shows Qt's own file dialog (never the desktop's, so that it looks and
// answers the same everywhere, in Chinese when the translations are loaded),
// application-modal, and returns the chosen files: none when cancelled.
// selectedFilter, when given, gets the filter selected at the end.
QStringList execFileDialog(const FileDialogContent &content, QWidget *parent,
                           QString *selectedFilter = nullptr);

} // namespace widgets
