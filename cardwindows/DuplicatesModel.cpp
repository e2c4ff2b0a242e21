#include "DuplicatesModel.h"

#include "CardRowsModel.h"

#include <algorithm>

DuplicateFindings findDuplicateCards(const QString &path, const cardfile::Progress &progress)
{
    // The search takes most of the time: the bar gives it nine tenths, the
    // count of the filled fields the rest.
    const auto part = [&progress](qint64 from, qint64 share) -> cardfile::Progress {
        if (!progress)
            return {};
        return [&progress, from, share](qint64 done, qint64 total) {
            return progress(total > 0 ? from + done * share / total : 0, total > 0 ? 100 : 0);
        };
    };
    DuplicateFindings findings{cardfile::findDuplicates(path, part(0, 90)), {}};
    findings.filled = cardfile::filledFieldCounts(path, findings.groups.ids, part(90, 10));
    return findings;
}

DuplicatesModel::DuplicatesModel(DuplicateFindings findings, QObject *parent)
    : QAbstractTableModel(parent), m_findings(std::move(findings))
{
    const std::size_t groups = m_findings.groups.groupEnds.size();
    m_merged.assign(groups, false);
    m_groupsLeft = int(groups);
    for (std::size_t group = 0; group < groups; ++group) {
        const std::size_t begin = groupBegin(int(group));
        const std::size_t end = groupEnd(int(group));
        const auto filled = m_findings.filled.begin();
        m_kept.push_back(begin +
                         cardfile::defaultKeptCard(groupIds(int(group)),
                                                   std::vector<int>(filled + std::ptrdiff_t(begin),
                                                                    filled + std::ptrdiff_t(end))));
    }
    listRows();
}

std::size_t DuplicatesModel::groupBegin(int group) const
{
    return group == 0 ? 0 : m_findings.groups.groupEnds[std::size_t(group) - 1];
}

std::vector<long long> DuplicatesModel::groupIds(int group) const
{
    const auto ids = m_findings.groups.ids.begin();
    return {ids + std::ptrdiff_t(groupBegin(group)), ids + std::ptrdiff_t(groupEnd(group))};
}

std::size_t DuplicatesModel::keptCard(int group) const
{
    return m_kept[std::size_t(group)] - groupBegin(group);
}

void DuplicatesModel::keep(int row)
{
    const int group = groupOf(row);
    m_kept[std::size_t(group)] = m_rows[std::size_t(row)];
    const int first = firstRow(group);
    const int last = first + int(groupEnd(group) - groupBegin(group)) - 1;
    emit dataChanged(index(first, KeptColumn), index(last, KeptColumn));
}

void DuplicatesModel::removeGroup(int group)
{
    const int first = firstRow(group);
    const int last = first + int(groupEnd(group) - groupBegin(group)) - 1;
    beginRemoveRows(QModelIndex(), first, last);
    m_merged[std::size_t(group)] = true;
    --m_groupsLeft;
    listRows();
    endRemoveRows();
}

int DuplicatesModel::firstRow(int group) const
{
    const auto found = std::lower_bound(m_rowGroup.begin(), m_rowGroup.end(), group);
    return int(found - m_rowGroup.begin());
}

void DuplicatesModel::listRows()
{
    m_rows.clear();
    m_rowGroup.clear();
    for (std::size_t group = 0; group < m_merged.size(); ++group) {
        if (m_merged[group])
            continue;
        for (std::size_t card = groupBegin(int(group)); card < groupEnd(int(group)); ++card) {
            m_rows.push_back(card);
            m_rowGroup.push_back(int(group));
        }
    }
}

int DuplicatesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DuplicatesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : KeyColumn + m_findings.groups.cards.columnCount();
}

QVariant DuplicatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const std::size_t card = m_rows[std::size_t(index.row())];
    const int group = m_rowGroup[std::size_t(index.row())];
    switch (index.column()) {
    case GroupColumn:
        return group + 1;
    case KeptColumn:
        return m_kept[std::size_t(group)] == card ? QStringLiteral("保留") : QString();
    default: {
        const std::string_view cell =
            m_findings.groups.cards.cell(card, index.column() - KeyColumn);
        return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
    }
    }
}

QVariant DuplicatesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case GroupColumn:
        return QStringLiteral("组");
    case KeptColumn:
        return QStringLiteral("保留");
    case KeyColumn:
        return QStringLiteral("ID");
    default:
        return fieldCaption(cardfile::listedColumns[section - KeyColumn - 1]);
    }
}
