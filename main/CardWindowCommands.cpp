/*
 * Opens the deleted-cards and duplicates windows without blocking, each parented to the main
 * window and deleted with it. Whenever one of them emits cardsChanged, the main window reloads its
 * list with its last statement and updates its counts and detail edits. Duplicates are searched
 * for in the background first, and the window opens only when some group was found.
 */
#include "CardWindowCommands.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "DeletedCardsWindow.h"
#include "DuplicatesModel.h"
#include "DuplicatesWindow.h"
#include "TfrmMain.h"

using widgets::Application;

namespace {

// Lists the cards again after another window changed the card file, with the
// statement the list was last loaded with.
void reloadCardList(TfrmMain &window)
{
    window.Cards->ReloadCards();
    window.LabHJ->setText(store::cardCountText(*window.ADOQuery1));
    window.ShowCardCount();
    window.BindDetailFields();
    window.LockDetailFields();
}

template <typename Window> void reloadOnChange(TfrmMain &window, Window *dialog)
{
    // The main window is the connection's context, so the slot is disconnected if the window goes
    // before the dialog.
    QObject::connect(dialog, &Window::cardsChanged, &window, [&window] {
        Application::instance().Guard([&window] { reloadCardList(window); });
    });
}

} // namespace

void deletedCardsCommand(TfrmMain &window)
{
    auto *dialog = new DeletedCardsWindow(window.CardFilePath(), &window);
    reloadOnChange(window, dialog);
    dialog->show();
}

void duplicatesCommand(TfrmMain &window)
{
    const QString path = window.CardFilePath();
    // The path is copied into the lambda, so the background work reads no member of the window.
    DuplicateFindings findings = widgets::runInBackground(
        QStringLiteral("查找重复名片"), QStringLiteral("正在查找重复名片…"),
        [path](widgets::WorkProgress &progress) {
            return findDuplicateCards(path, progress.callback());
        });
    // An empty groupEnds means the search found no group of possible duplicates; a message
    // replaces the window.
    if (findings.groups.groupEnds.empty()) {
        Application::instance().MessageBox(
            {QStringLiteral("查找重复名片"), QStringLiteral("没有找到可能重复的名片。"),
             QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    // The findings are moved into the window, which shows them from then on.
    auto *dialog = new DuplicatesWindow(path, std::move(findings), &window);
    reloadOnChange(window, dialog);
    dialog->show();
}
