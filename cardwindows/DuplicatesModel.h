#pragma once

#include "Duplicates.h"
#include "Merge.h"

#include <QAbstractTableModel>

// The probable duplicates of a card file with what the window needs to pick
// the card each group keeps: the groups as found, and how many fields each
// of their cards has filled. The cards themselves are read whole only for
// the group being merged.
struct DuplicateFindings
{
    cardfile::DuplicateGroups groups;
    // The filled fields of the cards of groups.cards, row for row.
    std::vector<int> filled;
};

// Finds the duplicates of the card file at path and counts their filled
// fields; for work off the UI thread (the Progress counts the cards read
// through).
DuplicateFindings findDuplicateCards(const QString &path, const cardfile::Progress &progress);

// The groups of duplicates as one table, a row per card, group after group:
// the group's number, whether the card is the one kept, its key and listed
// columns. Each group keeps one card, at first the one with the most filled
// fields (on a tie the lowest key). A merged group leaves the table.
class DuplicatesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DuplicatesModel(DuplicateFindings findings, QObject *parent = nullptr);

    enum Column
    {
        GroupColumn,
        KeptColumn,
        KeyColumn
    };

    // The group a row belongs to, numbered from 0 as found.
    int groupOf(int row) const { return m_rowGroup[std::size_t(row)]; }
    // The keys of a group's cards in key order, and the position of the
    // kept one.
    std::vector<long long> groupIds(int group) const;
    std::size_t keptCard(int group) const;
    // Makes the row's card the one its group keeps.
    void keep(int row);
    // Takes a merged group out of the table.
    void removeGroup(int group);
    // The first row of a group.
    int firstRow(int group) const;
    int groupCount() const { return m_groupsLeft; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::size_t groupBegin(int group) const;
    std::size_t groupEnd(int group) const
    {
        return m_findings.groups.groupEnds[std::size_t(group)];
    }
    void listRows();

    DuplicateFindings m_findings;
    // The card (row of m_findings.groups.cards) each group keeps.
    std::vector<std::size_t> m_kept;
    std::vector<bool> m_merged;
    int m_groupsLeft = 0;
    // The cards the table lists, and their groups.
    std::vector<std::size_t> m_rows;
    std::vector<int> m_rowGroup;
};
