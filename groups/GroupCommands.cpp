/*
 * Carries out the group and selection commands of the card window. Each command checks that cards
 * are selected, asks the user in a dialog and then runs the file work in the background through
 * onCardFile. It then refreshes what the change touched. Group names are read in the background
 * before the dialog opens. After a change, groupsChanged() rereads the card list when it shows one
 * changed group and rereads an open 分组 window, which groupsCommand() reuses rather than opening a
 * second one.
 */
#include "GroupCommands.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardFileWork.h"
#include "CardGroups.h"
#include "CardWindow.h"
#include "Deleted.h"
#include "ExportWindow.h"
#include "GroupChoiceWindow.h"
#include "GroupsWindow.h"

#include <QDir>

using widgets::Application;

namespace {

// The number of selected cards; 0 after a box that says none is.
int selectedCards(CardWindow &window, const QString &caption)
{
    const int count = window.selectedCount();
    if (count == 0)
        Application::instance().MessageBox({caption, QStringLiteral("没有选中的名片。"),
                                            QMessageBox::Information, QMessageBox::Ok,
                                            QMessageBox::Ok});
    return count;
}

// The open 分组 window of the main window, if any.
GroupsWindow *groupsWindow(CardWindow &window)
{
    // Only direct children are searched, so the window found is the one groupsCommand() made with
    // this window as its parent.
    return window.findChild<GroupsWindow *>(QString(), Qt::FindDirectChildrenOnly);
}

// After the groups of cards changed: the numbers of the 分组 window are read
// again, and a list of one of the groups is read again.
void groupsChanged(CardWindow &window, const QStringList &groups)
{
    const QStringList parameters = window.listParameters();
    // Only a list of one group's cards is reread, and only when that group is among those changed;
    // any other list keeps its rows.
    if (window.listStatement() == cardfile::groupCardsStatement() && parameters.size() == 1 &&
        groups.contains(parameters.constFirst()))
        window.reloadCards();
    if (GroupsWindow *shown = groupsWindow(window))
        shown->ReloadGroups();
}

} // namespace

void groupsCommand(CardWindow &window)
{
    GroupsWindow *shown = groupsWindow(window);
    // The window is created once with the main window as parent; later calls bring the same one
    // forward.
    if (!shown)
        shown = new GroupsWindow(window);
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void addToGroupsCommand(CardWindow &window)
{
    const QString caption = QStringLiteral("加入分组");
    const int count = selectedCards(window, caption);
    if (count == 0)
        return;
    const QString path = window.cardFilePath();
    // The names are read from the file at path in the background, before the dialog opens, so it
    // offers the groups as they stand in the file.
    const QStringList names = worded(cardFileErrorText, QStringLiteral("没有读出分组"), [&] {
        return widgets::runInBackground(
            caption, QStringLiteral("正在读取分组…"),
            [&](widgets::WorkProgress &) { return cardfile::groupNames(path); });
    });
    GroupChoiceWindow choice(GroupChoiceWindow::Purpose::Add, count, names, &window);
    if (choice.exec() != QDialog::Accepted)
        return;
    const QStringList groups = choice.checkedGroups();
    // The ids are taken after the dialog closes, from the selection as it is then.
    const std::vector<qint64> ids = window.selectedCardIds();
    onCardFile(window, caption, QStringLiteral("正在把名片加入分组…"),
               QStringLiteral("没有把名片加入分组"),
               [&](dataset::Connection &connection, widgets::WorkProgress &progress) {
                   return cardfile::addToGroups(connection, groups, ids, progress.callback());
               });
    groupsChanged(window, groups);
}

void removeFromGroupsCommand(CardWindow &window)
{
    const QString caption = QStringLiteral("移出分组");
    const int count = selectedCards(window, caption);
    if (count == 0)
        return;
    const QString path = window.cardFilePath();
    // The ids are taken before the groups are read, so the groups offered and the cards removed
    // come from the same selection.
    const std::vector<qint64> ids = window.selectedCardIds();
    const QStringList holding = worded(cardFileErrorText, QStringLiteral("没有读出分组"), [&] {
        return widgets::runInBackground(
            caption, QStringLiteral("正在读取名片的分组…"), [&](widgets::WorkProgress &progress) {
                return cardfile::groupsHolding(path, ids, progress.callback());
            });
    });
    // When no group holds any selected card there is nothing to offer, so a box says so instead of
    // showing an empty dialog.
    if (holding.isEmpty()) {
        Application::instance().MessageBox({caption, QStringLiteral("选中的名片不属于任何分组。"),
                                            QMessageBox::Information, QMessageBox::Ok,
                                            QMessageBox::Ok});
        return;
    }
    GroupChoiceWindow choice(GroupChoiceWindow::Purpose::Remove, count, holding, &window);
    if (choice.exec() != QDialog::Accepted)
        return;
    const QStringList groups = choice.checkedGroups();
    onCardFile(window, caption, QStringLiteral("正在把名片移出分组…"),
               QStringLiteral("没有把名片移出分组"),
               [&](dataset::Connection &connection, widgets::WorkProgress &progress) {
                   return cardfile::removeFromGroups(connection, groups, ids, progress.callback());
               });
    groupsChanged(window, groups);
}

void deleteSelectedCardsCommand(CardWindow &window)
{
    const QString caption = QStringLiteral("删除选中的名片");
    const int count = selectedCards(window, caption);
    if (count == 0)
        return;
    // No is the default button, so pressing Enter does not delete.
    const auto answer = Application::instance().MessageBox(
        {caption, QStringLiteral("确实要删除选中的 %1 张名片吗？").arg(count),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes)
        return;
    const std::vector<qint64> ids = window.selectedCardIds();
    onCardFile(window, caption, QStringLiteral("正在删除选中的名片…"),
               QStringLiteral("没有删除选中的名片"),
               [&](dataset::Connection &connection, widgets::WorkProgress &progress) {
                   return cardfile::markCardsDeleted(connection, ids, progress.callback());
               });
    // The deleted cards are taken out of the shown list rather than rereading it, and the 分组
    // window is reread because its numbers count these cards.
    window.removeListedCards(ids);
    if (GroupsWindow *shown = groupsWindow(window))
        shown->ReloadGroups();
}

void exportSelectedCardsCommand(CardWindow &window)
{
    const QString caption = QStringLiteral("导出选中的名片");
    if (selectedCards(window, caption) == 0)
        return;
    ExportWindow exportWindow(window.cardFilePath(), window.listStatement(), window.listedCount(),
                              false, &window);
    // The export is limited to the selected ids; the window also gets the list's statement and
    // count.
    exportWindow.setSelectedCards(window.selectedCardIds());
    if (exportWindow.exec() != QDialog::Accepted)
        return;
    // Shown only after the export window was accepted, with the count it exported and its target
    // in the platform's separators.
    Application::instance().MessageBox({exportWindow.windowTitle(),
                                        QStringLiteral("导出了 %1 张名片到 '%2'。")
                                            .arg(exportWindow.exported())
                                            .arg(QDir::toNativeSeparators(exportWindow.target())),
                                        QMessageBox::Information, QMessageBox::Ok,
                                        QMessageBox::Ok});
}
