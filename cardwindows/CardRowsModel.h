#pragma once

#include "CardRows.h"

#include <QAbstractTableModel>
#include <QStringList>

// What the windows call a card column: its caption in the search window
// (姓名, 单位名称, ...), the column name for the deletion mark.
QString fieldCaption(int column);

// A read-only table over rows of card cells, such as the deleted cards: each
// cell is decoded when a view asks for it, so that a list of many thousands
// of cards costs no item per cell.
class CardRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    CardRowsModel(const QStringList &headers, QObject *parent = nullptr);

    // Shows other rows, with as many columns as there are headers.
    void setRows(cardfile::CardRows rows);
    const cardfile::CardRows &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    cardfile::CardRows m_rows;
};
