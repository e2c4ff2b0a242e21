/*
 * Keeps a tree of 全部名片 and the groups, with their card counts, in step with the main CardWindow.
 * ReloadGroups reads the counts on a QThread held in m_reader and hands them back by a queued call
 * to groupsRead. groupsRead rebuilds the rows through showGroups and marks the row the main window
 * lists; a request made during a read sets m_readAgain, so one more read follows. Choosing a row
 * asks the main window to list that group, the buttons change groups through onCardFile and then
 * read again, and a filter on the tree's viewport turns dropped card keys into additions.
 */
#include "GroupsWindow.h"

#include "Application.h"
#include "CardFileMessages.h"
#include "CardFileWork.h"
#include "CardGroups.h"
#include "CardKeysMime.h"
#include "CardStore.h"
#include "CardWindow.h"
#include "CommandRules.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Error.h"
#include "GroupNameWindow.h"
#include "TeamCardTable.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QWindow>

using widgets::Application;

namespace {

// Marks the row of 全部名片, which names no group.
constexpr int allCardsRole = Qt::UserRole + 1;

} // namespace

const QString GroupsWindow::allCardsRow = QStringLiteral("全部名片");

GroupsWindow::GroupsWindow(CardWindow &window) : QWidget(&window, Qt::Window), m_window(window)
{
    setupUi(this);
    // The main window owns the window, but closing the main window ends the
    // program even while it is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Closing frees the window; the destructor then waits for any read still running.
    setAttribute(Qt::WA_DeleteOnClose);
    groupTree->header()->setStretchLastSection(false);
    groupTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    groupTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Drag and drop events reach the viewport, not the tree itself, so the filter is installed
    // there.
    groupTree->viewport()->installEventFilter(this);
    groupTree->viewport()->setAcceptDrops(true);
    noteLabel->hide();

    // Wraps a member handler in a slot that runs it through Application's Guard, so each button
    // and tree signal below is connected the same way.
    const auto guarded = [this](void (GroupsWindow::*handler)()) {
        return [this, handler] {
            Application::instance().Guard([this, handler] { (this->*handler)(); });
        };
    };
    const struct
    {
        QPushButton *button;
        void (GroupsWindow::*handler)();
    } wiring[] = {
        {newButton, &GroupsWindow::NewClick},
        {renameButton, &GroupsWindow::RenameClick},
        {deleteButton, &GroupsWindow::DeleteClick},
    };
    for (const auto &entry : wiring)
        connect(entry.button, &QPushButton::clicked, this, guarded(entry.handler));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // A row chosen with the mouse or the keys lists its cards; a click on the
    // row already chosen lists them again after a search listed others.
    connect(groupTree, &QTreeWidget::currentItemChanged, this, guarded(&GroupsWindow::GroupChosen));
    connect(groupTree, &QTreeWidget::itemClicked, this, guarded(&GroupsWindow::GroupChosen));

    // The numbers follow the cards: the main list loaded or a card saved,
    // and on a server a colleague's change of the cards or the groups.
    connect(&m_window, &CardWindow::listBrowsing, this, &GroupsWindow::readAgainSoon);
    connect(&m_window.connection(), &dataset::Connection::notified, this,
            [this](const QString &channel) {
                if (channel == store::cardChangeChannel)
                    readAgainSoon();
            });
    // The first read starts at once; rows appear only when groupsRead runs later on this thread.
    ReloadGroups();
}

GroupsWindow::~GroupsWindow()
{
    // The reader thread captures this window, so it must finish before the members go away; a
    // groupsRead call still queued is dropped with the window.
    if (m_reader)
        m_reader->wait();
}

void GroupsWindow::showEvent(QShowEvent *event)
{
    // A top-level window of its own beside the main window, not kept in
    // front of it.
    windowHandle()->setTransientParent(nullptr);
    // Placed only on the first showing, so a later show keeps wherever the user moved it. Example:
    // the main frame spans x 100 to 899 and frameWidth is 8. The window goes at x 900 unless 900 +
    // width + 8 passes the screen's right edge; in that case it goes left of the main window, but
    // no further left than the screen.
    if (!m_placed) {
        m_placed = true;
        const QRect main = m_window.frameGeometry();
        const QRect screen = m_window.screen() ? m_window.screen()->availableGeometry() : QRect();
        // The frame's extra width over the client area, used as an allowance for this window's own
        // frame.
        const int frameWidth = main.width() - m_window.width();
        int left = main.right() + 1;
        if (screen.isValid() && left + width() + frameWidth > screen.right())
            left = std::max(screen.left(), main.left() - width() - frameWidth);
        move(left, main.top());
    }
    QWidget::showEvent(event);
    activateWindow();
}

// A null item and the 全部名片 row both give an empty name, so callers read empty as no group.
QString GroupsWindow::groupOf(const QTreeWidgetItem *item)
{
    if (!item || item->data(0, allCardsRole).toBool())
        return QString();
    return item->text(0);
}

// A linear search by exact text; an empty name selects the role-marked row instead.
QTreeWidgetItem *GroupsWindow::rowOf(const QString &group) const
{
    for (int row = 0; row < groupTree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = groupTree->topLevelItem(row);
        if (group.isEmpty() ? item->data(0, allCardsRole).toBool() : groupOf(item) == group)
            return item;
    }
    return nullptr;
}

// Skips 全部名片. The names come from the rows shown now and serve as the taken names for
// GroupNameWindow.
QStringList GroupsWindow::groupNames() const
{
    QStringList names;
    for (int row = 0; row < groupTree->topLevelItemCount(); ++row)
        if (const QString group = groupOf(groupTree->topLevelItem(row)); !group.isEmpty())
            names.append(group);
    return names;
}

// Several signals in one event-loop pass, such as a list load and a notification together,
// collapse into one ReloadGroups on the next pass, because m_readQueued stays set until the timer
// fires.
void GroupsWindow::readAgainSoon()
{
    if (m_readQueued)
        return;
    m_readQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_readQueued = false;
        ReloadGroups();
    });
}

// The groups are read on a thread of their own, over a connection of its
// own; what it read reaches the window on the window's thread.
void GroupsWindow::ReloadGroups()
{
    // Only one reader runs at a time. A request made during a read only asks groupsRead to start
    // one more, so the latest state is read without a second thread.
    if (m_reader) {
        m_readAgain = true;
        return;
    }
    // The path is copied now, so the thread reads nothing of the main window while it runs.
    const QString path = m_window.cardFilePath();
    m_reader.reset(QThread::create([this, path] {
        std::optional<cardfile::GroupList> list;
        QString failure;
        try {
            // Either failure kind becomes text. list then stays empty, which groupsRead shows as a
            // blank 全部名片 count.
            list = cardfile::listGroups(path);
        } catch (const cardfile::Error &error) {
            failure = cardFileErrorText(error);
        } catch (const dataset::DataSetError &error) {
            failure = error.message();
        }
        // The queued call runs groupsRead on the window's thread, carrying copies of the result
        // and the failure text.
        QMetaObject::invokeMethod(
            this, [this, list, failure] { groupsRead(list, failure); }, Qt::QueuedConnection);
    }));
    m_reader->start();
}

void GroupsWindow::groupsRead(const std::optional<cardfile::GroupList> &list,
                              const QString &failure)
{
    // The thread has posted its result; wait lets it finish its last steps, and resetting m_reader
    // frees it so ReloadGroups can start another.
    m_reader->wait();
    m_reader.reset();
    // A read asked for during this one makes this result stale, so the result is dropped and a
    // fresh read starts instead of showing older counts.
    if (m_readAgain) {
        m_readAgain = false;
        ReloadGroups();
        return;
    }
    cardfile::GroupList shown = list.value_or(cardfile::GroupList());
    // A damaged file's groups are not to be trusted, nor changed.
    const bool damaged = m_window.connection().Damaged();
    // Only the groups are cleared; the live card count of 全部名片 is still shown.
    if (damaged)
        shown.groups.clear();
    // When the file is damaged and the read also failed, the damaged text wins.
    noteLabel->setVisible(damaged || !failure.isEmpty());
    noteLabel->setText(damaged ? QStringLiteral("名片文件已损坏，不显示分组，也不能修改分组。")
                               : QStringLiteral("没有读出分组：") + failure);
    showGroups(shown);
    // With no list, 全部名片 was added with the empty GroupList's count; blanking it shows no number
    // that was never read.
    if (!list)
        rowOf(QString())->setText(1, QString());
    emit groupsShown();
}

void GroupsWindow::showGroups(const cardfile::GroupList &list)
{
    // Blocked signals keep the clearing and refilling from firing currentItemChanged, which would
    // make the main window list cards.
    const QSignalBlocker quiet(groupTree);
    // The current row is remembered by name; allCurrent tells 全部名片 from having no current row,
    // since both give an empty name.
    const QString current = groupOf(groupTree->currentItem());
    const bool allCurrent = groupTree->currentItem() && current.isEmpty();
    groupTree->clear();
    const auto addRow = [this](const QString &name, qint64 cards) {
        auto *item = new QTreeWidgetItem(groupTree, {name, QString::number(cards)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
        return item;
    };
    addRow(allCardsRow, list.liveCards)->setData(0, allCardsRole, true);
    for (const cardfile::GroupCount &group : list.groups)
        addRow(group.name, group.cards);
    // The listed row wins. Only when the main window lists a search, or the listed group has no
    // row, does the earlier choice come back: a choice of group A made before a search lists
    // anything else is current again after the reload.
    markListedRow();
    if (!groupTree->currentItem())
        groupTree->setCurrentItem(allCurrent ? rowOf(QString()) : rowOf(current));
}

// Compares the main window's statement and parameters: the base statement is all cards, the group
// statement with exactly one parameter is that group, and anything else is a search.
std::optional<QString> GroupsWindow::listedGroup() const
{
    const QString statement = m_window.listStatement();
    if (statement == store::baseStatement)
        return QString();
    const QStringList parameters = m_window.listParameters();
    if (statement == cardfile::groupCardsStatement() && parameters.size() == 1)
        return parameters.constFirst();
    return std::nullopt;
}

// The row of what the main window lists is the current one; while it lists
// a search, none is.
void GroupsWindow::markListedRow()
{
    const QSignalBlocker quiet(groupTree);
    const std::optional<QString> listed = listedGroup();
    groupTree->setCurrentItem(listed ? rowOf(*listed) : nullptr);
}

void GroupsWindow::GroupChosen()
{
    QTreeWidgetItem *item = groupTree->currentItem();
    if (!item)
        return;
    const QString group = groupOf(item);
    // A row whose cards are already listed is left alone. After a search listedGroup has no value,
    // so the same row lists again.
    if (listedGroup() == group)
        return;
    // When the command is refused, the current row goes back to the listed one, so the tree never
    // shows a group the main list does not.
    if (!commandAllowed(m_window, windowTitle(), false, false)) {
        markListedRow();
        return;
    }
    try {
        listGroup(group);
    } catch (...) {
        markListedRow();
        throw;
    }
}

void GroupsWindow::listGroup(const QString &group)
{
    if (group.isEmpty())
        m_window.listCards(store::baseStatement);
    else
        m_window.listCards(cardfile::groupCardsStatement(), {group});
}

QString GroupsWindow::chosenGroupFor(const QString &caption)
{
    const QString group = groupOf(groupTree->currentItem());
    // 全部名片 and no current row both give an empty name, and both get the box.
    if (group.isEmpty())
        Application::instance().MessageBox({caption, QStringLiteral("请先选择一个分组。"),
                                            QMessageBox::Information, QMessageBox::Ok,
                                            QMessageBox::Ok});
    return group;
}

void GroupsWindow::NewClick()
{
    const QString caption = QStringLiteral("新建分组");
    if (!commandAllowed(m_window, caption, true, false))
        return;
    // The names shown now are taken, so the dialog refuses a duplicate before anything is written.
    GroupNameWindow name(caption, QString(), groupNames(), this);
    if (name.exec() != QDialog::Accepted)
        return;
    onCardFile(m_window, caption, QStringLiteral("正在建立分组…"), QStringLiteral("没有建立分组"),
               [&](dataset::Connection &connection, widgets::WorkProgress &) {
                   return cardfile::createGroup(connection, name.name());
               });
    ReloadGroups();
}

void GroupsWindow::RenameClick()
{
    const QString caption = QStringLiteral("重命名分组");
    if (!commandAllowed(m_window, caption, true, false))
        return;
    const QString group = chosenGroupFor(caption);
    if (group.isEmpty())
        return;
    // The group's own name is not taken, so a change of letter case alone passes the dialog, for
    // example abc to ABC; an unchanged name returns without writing.
    QStringList others = groupNames();
    others.removeAll(group);
    GroupNameWindow name(caption, group, others, this);
    if (name.exec() != QDialog::Accepted || name.name() == group)
        return;
    // Read before the rename, because afterwards the main window's parameter would no longer match
    // anything.
    const bool listed = listedGroup() == group;
    const QString renamed = onCardFile(
        m_window, caption, QStringLiteral("正在重命名分组…"), QStringLiteral("没有重命名分组"),
        [&](dataset::Connection &connection, widgets::WorkProgress &) {
            return cardfile::renameGroup(connection, group, name.name());
        });
    // The list of the group's cards goes on under its new name.
    if (listed)
        listGroup(renamed);
    ReloadGroups();
}

void GroupsWindow::DeleteClick()
{
    const QString caption = QStringLiteral("删除分组");
    if (!commandAllowed(m_window, caption, true, false))
        return;
    const QString group = chosenGroupFor(caption);
    if (group.isEmpty())
        return;
    const QString path = m_window.cardFilePath();
    // The count is read off the UI thread before the question, so the box can say how many cards
    // lose the group.
    const qint64 cards = worded(cardFileErrorText, QStringLiteral("没有删除分组"), [&] {
        return widgets::runInBackground(
            caption, QStringLiteral("正在数分组中的名片…"),
            [&](widgets::WorkProgress &) { return cardfile::groupCardCount(path, group); });
    });
    const auto answer = Application::instance().MessageBox(
        {caption,
         QStringLiteral("确实要删除分组“%1”吗？其中的 %2 张名片将不再属于这个分组，"
                        "名片本身不会被删除。")
             .arg(group)
             .arg(cards),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes)
        return;
    // Tested before the delete, while the main window still lists the group by its name.
    const bool listed = listedGroup() == group;
    onCardFile(m_window, caption, QStringLiteral("正在删除分组…"), QStringLiteral("没有删除分组"),
               [&](dataset::Connection &connection, widgets::WorkProgress &) {
                   return cardfile::deleteGroup(connection, group);
               });
    // The main window stops listing a group that no longer exists and lists all cards instead.
    if (listed)
        listGroup(QString());
    ReloadGroups();
}

void GroupsWindow::AddDroppedCards(const QString &group, const std::vector<qint64> &ids)
{
    const QString caption = QStringLiteral("加入分组");
    if (!commandAllowed(m_window, caption, true, false))
        return;
    onCardFile(m_window, caption, QStringLiteral("正在把名片加入分组…"),
               QStringLiteral("没有把名片加入分组"),
               [&](dataset::Connection &connection, widgets::WorkProgress &progress) {
                   return cardfile::addToGroups(connection, {group}, ids, progress.callback());
               });
    // A list of the group's cards shows the new ones.
    if (listedGroup() == group)
        m_window.reloadCards();
    ReloadGroups();
}

std::optional<std::vector<qint64>> GroupsWindow::droppedCards(const QDropEvent *event,
                                                              QString &group) const
{
    // The row under the drop point gives the group; 全部名片 and empty space give none and refuse the
    // drop.
    group = groupOf(groupTree->itemAt(event->position().toPoint()));
    if (group.isEmpty() || m_window.connection().Damaged())
        return std::nullopt;
    // The keys are read against the window's own card file path.
    return cardKeysFromMime(event->mimeData(), m_window.cardFilePath());
}

// Cards of the window's own card file may be dropped on a group, and on
// nothing else.
bool GroupsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Events of any other watched object go to the base class.
    if (watched != groupTree->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Whose cards they are is read at the drop, once.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Both enter and move events are answered, so the cursor shows a refusal over 全部名片, empty
        // space or a damaged file as the pointer moves.
        if (drag->mimeData()->hasFormat(cardKeysMimeType) &&
            !groupOf(groupTree->itemAt(drag->position().toPoint())).isEmpty() &&
            !m_window.connection().Damaged()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Returning true keeps the tree's own drag handling from running.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QString group;
        const std::optional<std::vector<qint64>> ids = droppedCards(drop, group);
        if (!ids) {
            drop->ignore();
            return true;
        }
        // Reported as a copy, since the cards stay in the main list.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The drag's own loop ends before the cards are written.
        QTimer::singleShot(0, this, [this, group, ids = *ids] {
            Application::instance().Guard([&] { AddDroppedCards(group, ids); });
        });
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
