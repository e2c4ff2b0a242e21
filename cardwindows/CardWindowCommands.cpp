#include "CardWindowCommands.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardRecovery.h"
#include "CardWindow.h"
#include "CheckWindow.h"
#include "Connection.h"
#include "DataSetError.h"
#include "DeletedCardsWindow.h"
#include "DuplicatesModel.h"
#include "DuplicatesWindow.h"
#include "Error.h"

#include <QFile>
#include <QFileInfo>

using widgets::Application;
using widgets::FileDialogContent;

namespace {

// The main list follows each change that the window makes to the card file.
template <typename Window> void reloadOnChange(CardWindow &window, Window *dialog)
{
    QObject::connect(dialog, &Window::cardsChanged, &window, [&window] {
        Application::instance().Guard([&window] { window.reloadCards(); });
    });
}

// Runs a card-file operation and words its failure as the windows do.
template <typename Operation> auto wordingFailures(const QString &failed, Operation operation)
{
    return worded(cardFileErrorText, failed, operation);
}

// 恢复到新文件…: asks for a new file, copies the readable cards of the checked
// file into it off the UI thread, and offers to open it in the main window.
void recoverToNewFile(CardWindow &window, CheckWindow &check)
{
    const QString caption = QStringLiteral("恢复到新文件");
    const QString source = check.cardFilePath();
    const QString target =
        Application::instance()
            .FileDialog({FileDialogContent::Kind::Save,
                         caption,
                         {QStringLiteral("名片文件 (*.mdb)"), QStringLiteral("所有文件 (*)")},
                         QStringLiteral("mdb"),
                         false,
                         QFileInfo(source).absolutePath()})
            .value(0);
    if (target.isEmpty())
        return;
    const QFileInfo file(target);
    if (file.exists() || file.isSymLink()) {
        Application::instance().MessageBox(
            {caption,
             QStringLiteral("已经有文件 '%1'。恢复只写入新的文件，不会替换已有的文件，"
                            "请另选一个文件名。")
                 .arg(target),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    const int cards = wordingFailures(QStringLiteral("没有恢复到新文件 '%1'").arg(target), [&] {
        return widgets::runInBackground(caption, QStringLiteral("正在把能读出的名片复制到新文件…"),
                                        [&](widgets::WorkProgress &progress) {
                                            return cardfile::recoverCardFile(
                                                QFile::encodeName(source),
                                                QFile::encodeName(target), progress.callback());
                                        });
    });
    const auto answer = Application::instance().MessageBox(
        {caption,
         QStringLiteral("已把 %1 张名片恢复到新的名片文件 '%2'。要打开这个新文件吗？")
             .arg(cards)
             .arg(target),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes});
    if (answer != QMessageBox::Yes)
        return;
    check.close();
    window.openCardFile(target);
}

// The team store the window is connected to, as "host:port/database"; empty
// for a card file.
QString teamStoreOf(const CardWindow &window)
{
    return window.connection().isServer() ? window.connection().databasePath() : QString();
}

} // namespace

void deletedCardsCommand(CardWindow &window)
{
    auto *dialog = new DeletedCardsWindow(window.cardFilePath(), teamStoreOf(window),
                                          cardFileErrorText, &window);
    reloadOnChange(window, dialog);
    dialog->show();
}

void duplicatesCommand(CardWindow &window)
{
    const QString path = window.cardFilePath();
    DuplicateFindings findings = wordingFailures(QStringLiteral("没有查找重复名片"), [&path] {
        return widgets::runInBackground(QStringLiteral("查找重复名片"),
                                        QStringLiteral("正在查找重复名片…"),
                                        [&path](widgets::WorkProgress &progress) {
                                            return findDuplicateCards(path, progress.callback());
                                        });
    });
    if (findings.groups.groupEnds.empty()) {
        Application::instance().MessageBox(
            {QStringLiteral("查找重复名片"), QStringLiteral("没有找到可能重复的名片。"),
             QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    auto *dialog = new DuplicatesWindow(path, teamStoreOf(window), std::move(findings),
                                        cardFileErrorText, &window);
    reloadOnChange(window, dialog);
    dialog->show();
}

void checkCardFileCommand(CardWindow &window)
{
    const QString path = window.cardFilePath();
    // A server's connection string may hold a password: the server and the
    // database name it.
    const QString named =
        window.connection().isServer() ? window.connection().databasePath() : path;
    const cardfile::CheckResult result =
        wordingFailures(QStringLiteral("没有检查名片文件 '%1'").arg(named), [&] {
            return widgets::runInBackground(
                QStringLiteral("检查名片文件"), QStringLiteral("正在检查名片文件…"),
                [&path](widgets::WorkProgress &progress) {
                    return cardfile::checkCardFile(QFile::encodeName(path), progress.callback());
                });
        });
    auto *dialog = new CheckWindow(path, result, &window);
    QObject::connect(dialog, &CheckWindow::recoverClicked, &window, [&window, dialog] {
        Application::instance().Guard([&window, dialog] { recoverToNewFile(window, *dialog); });
    });
    dialog->show();
}
