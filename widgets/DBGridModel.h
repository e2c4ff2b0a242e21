#pragma once

#include "Query.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

namespace widgets {

// A window over the rows of a query as a table: one column per visible field,
// in field order, titled with the field's display label. Its rows are the
// query's rows from firstRow() on, as many as are fully shown plus one cut by
// an edge, so no call into the view ever costs more than a screenful however
// long the list. Only the rows a view asks for are read.
class DBGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DBGridModel(QObject *parent = nullptr);
    void setQuery(dataset::Query *query);
    dataset::Query *query() const { return m_query; }
    dataset::Field *fieldAt(int column) const { return m_columns[std::size_t(column)]; }

    // The first query row fully shown (the scroll position), how many rows
    // are fully shown, and whether the grid's height cuts one more.
    int top() const { return m_top; }
    int shownRows() const { return m_shown; }
    bool rowCut() const { return m_cut; }
    // The query row in the model's first row: top(), or the row above it when
    // the window is at the list's end and the bottom edge would cut a row.
    // The last row then ends at the bottom edge and the first is cut.
    int firstRow() const { return m_first; }
    // The highest top that still fills the window.
    int lastTop() const;
    // How many rows are fully shown and whether the bottom edge cuts one more.
    void setPage(int shownRows, bool cutRow);
    // Moves the window to start at top (kept inside the list) and fits its
    // length to the list; false when nothing changed. A move keeps the
    // model's rows and only changes their data; a new length adds or removes
    // rows at its end.
    bool setTop(int top);
    // Moves the window the least that shows the query row fully.
    void showRow(int queryRow);
    int queryRow(int windowRow) const { return m_first + windowRow; }
    // The model row of a query row, or -1 when it is outside the window.
    int windowRow(int queryRow) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // How many cell values have been read: lets a test see that rows that are
    // not shown are never read.
    long long cellsRead() const { return m_cellsRead; }
    // True while rows come or go or the model is reset: the view then moves
    // its current index by itself, which is no move of the user's.
    bool changingRows() const { return m_changingRows; }

signals:
    // The window moved, changed size, or the list under it changed length.
    void windowChanged();

private:
    void rebuildColumns();
    void markIndicator(int row);
    void emitRowChanged(int windowRow);
    void rowComing(int row);
    void rowCame();
    void rowGoing(int row);
    void rowGone();
    int firstRowFor(int top) const;
    int rowsFrom(int first) const;

    QPointer<dataset::Query> m_query;
    std::vector<dataset::Field *> m_columns;
    int m_indicatorRow = -1;
    int m_top = 0;
    int m_first = 0;
    int m_shown = 1;
    bool m_cut = false;
    int m_rows = 0;
    // What the pending insertion or removal does to the window.
    enum class Pending
    {
        None,
        InWindow,
        Above
    } m_pending = Pending::None;
    bool m_changingRows = false;
    mutable long long m_cellsRead = 0;
};

} // namespace widgets
