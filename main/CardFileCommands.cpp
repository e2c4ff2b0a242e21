#include "CardFileCommands.h"

#include "AccessConversion.h"
#include "Application.h"
#include "CardFile.h"
#include "CardFileMessages.h"
#include "CardStore.h"
#include "ConnectWindow.h"
#include "DataSetError.h"
#include "DesktopKeyring.h"
#include "Error.h"
#include "TfrmMain.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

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

void openCardFileCommand(TfrmMain &window)
{
    const QString path =
        Application::instance()
            .FileDialog({FileDialogContent::Kind::Open, QStringLiteral("打开名片文件"),
                         cardFileFilters, QString(), true, folderOf(window.CardFilePath())})
            .value(0);
    if (path.isEmpty())
        return;
    offerAccessConversion(path);
    window.OpenCardFile(path);
}

void newCardFileCommand(TfrmMain &window)
{
    const QString caption = QStringLiteral("新建名片文件");
    // The dialog asks nothing about an existing file: it is never replaced.
    const QString path =
        Application::instance()
            .FileDialog({FileDialogContent::Kind::Save, caption, cardFileFilters,
                         QStringLiteral("mdb"), false, folderOf(window.CardFilePath())})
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
    window.OpenCardFile(path);
}

void connectTeamCardsCommand(TfrmMain &window)
{
    DesktopKeyring keyring;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("namecards"),
                       QStringLiteral("namecards"));
    ConnectWindow connectWindow(window, keyring, settings, &window);
    connectWindow.exec();
}
