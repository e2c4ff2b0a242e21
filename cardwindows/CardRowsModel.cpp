#include "CardRowsModel.h"

#include "CardTable.h"

QString fieldCaption(int column)
{
    const dataset::FieldDef &field = store::cardColumns()[std::size_t(column)];
    return field.searchCaption.isEmpty() ? field.fieldName : field.searchCaption;
}

CardRowsModel::CardRowsModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers), m_rows(int(headers.size()))
{
}

void CardRowsModel::setRows(cardfile::CardRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int CardRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.rowCount());
}

int CardRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant CardRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const std::string_view cell = m_rows.cell(std::size_t(index.row()), index.column());
    return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
}

QVariant CardRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_headers.value(section);
}
