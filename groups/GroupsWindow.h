#pragma once

#include "ui_GroupsWindow.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class CardWindow;
class QThread;

namespace cardfile {
struct GroupList;
} // namespace cardfile

// 分组: a window of its own beside the main window, listing 全部名片 and each
// group of the card file with its number of live cards. Choosing a row lists
// its live cards in the main window, as a search does; 新建分组…, 重命名… and
// 删除分组… change the groups, and selected cards dragged from the main
// window's list onto a group join it. The numbers are read off the UI thread
// and read again whenever the cards may have changed: after the main list
// was loaded or saved, and on a server when a colleague changed the cards or
// the groups. A damaged card file shows no groups and refuses to write them.
class GroupsWindow : public QWidget, public Ui::GroupsWindow
{
    Q_OBJECT
public:
    explicit GroupsWindow(CardWindow &window);
    ~GroupsWindow() override;

    // The rows of the list: 全部名片 first, then the groups by name.
    static const QString allCardsRow;

    // Reads the groups and their numbers again, off the UI thread; the list
    // shows them when they come (groupsShown()).
    void ReloadGroups();
    // True while the groups are being read.
    bool readingGroups() const { return m_reader != nullptr; }
    // The group a row names; empty for 全部名片.
    static QString groupOf(const QTreeWidgetItem *item);
    // The row of the group; nullptr when there is none. An empty name is
    // 全部名片's row.
    QTreeWidgetItem *rowOf(const QString &group) const;

    void GroupChosen();
    void NewClick();
    void RenameClick();
    void DeleteClick();
    // Adds the cards with those keys to the group, as a drop of them does.
    void AddDroppedCards(const QString &group, const std::vector<qint64> &ids);

signals:
    // The groups read last are listed.
    void groupsShown();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void groupsRead(const std::optional<cardfile::GroupList> &list, const QString &failure);
    void showGroups(const cardfile::GroupList &list);
    void readAgainSoon();
    // The group the main window lists now: empty for all cards, nothing when
    // it lists something else (a search).
    std::optional<QString> listedGroup() const;
    void markListedRow();
    // The group of the current row, for a command that needs one; empty
    // after a box that asks for one.
    QString chosenGroupFor(const QString &caption);
    QStringList groupNames() const;
    void listGroup(const QString &group);
    // The keys a drag over the list carries and the group under it.
    std::optional<std::vector<qint64>> droppedCards(const QDropEvent *event, QString &group) const;

    CardWindow &m_window;
    std::unique_ptr<QThread> m_reader;
    bool m_readAgain = false;
    bool m_readQueued = false;
    bool m_placed = false;
};
