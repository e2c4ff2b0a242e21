#include "CardFileCommands.h"

#include "AccessConversion.h"
#include "Application.h"
#include "CardFile.h"
#include "CardFileMessages.h"
#include "CardStore.h"
#include "CardWindow.h"
#include "DataSetError.h"
#include "Error.h"

#include <QDir>
#include <QFileInfo>

using widgets::Application;
using widgets::FileDialogContent;

namespace {

const QStringList cardFileFilters{QStringLiteral("名片文件 (*.mdb)"),
                                  QStringLiteral("所有文件 (*)")};

// A server's connection string names no folder (and may hold a password).
QString folderOf(const QString &cardFilePath)
{
    return store::isServerCardFile(cardFilePath) ? QDir::homePath()
                                                 : QFileInfo(cardFilePath).absolutePath();
}

} // namespace

void openCardFileCommand(CardWindow &window)
{
    const QString path =
        Application::instance()
            .FileDialog({FileDialogContent::Kind::Open, QStringLiteral("打开名片文件"),
                         cardFileFilters, QString(), true, folderOf(window.cardFilePath())})
            .value(0);
    if (path.isEmpty())
        return;
    offerAccessConversion(path);
    window.openCardFile(path);
}

void newCardFileCommand(CardWindow &window)
{
    const QString caption = QStringLiteral("新建名片文件");
    // The dialog asks nothing about an existing file: it is never replaced.
    const QString path =
        Application::instance()
            .FileDialog({FileDialogContent::Kind::Save, caption, cardFileFilters,
                         QStringLiteral("mdb"), false, folderOf(window.cardFilePath())})
            .value(0);
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    if (file.exists() || file.isSymLink()) {
        Application::instance().MessageBox(
            {caption,
             QStringLiteral("已经有文件 '%1'。新建名片文件不会替换已有的文件，"
                            "请另选一个文件名。")
                 .arg(path),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    try {
        cardfile::createCardFile(path, {});
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(
            QStringLiteral("没有新建名片文件 '%1'：%2").arg(path, cardFileErrorText(error)));
    }
    window.openCardFile(path);
}
