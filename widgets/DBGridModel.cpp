/*
 * Keeps a window of a query's rows as a table model: the model's row r is the query's row
 * firstRow() + r, and there are at most shownRows() + 1 model rows. The grid reports its page size
 * through setPage and scrolls through setTop or showRow. Each of these refits the window, emits
 * insertions, removals or data changes, and then windowChanged. The query's own resets, appends,
 * removals, edits and moves of the current row become model resets, row changes and vertical
 * header changes. The vertical header marks the current row according to the query's state.
 */
#include "DBGridModel.h"

namespace widgets {

namespace {

// The current row's mark depends on the query's state: "I" while editing, "*" while inserting, and
// the arrow in any other state.
QString indicatorFor(const dataset::Query *query)
{
    switch (query->state()) {
    case dataset::Query::State::Edit:
        return QStringLiteral("I");
    case dataset::Query::State::Insert:
        return QStringLiteral("*");
    default:
        return QStringLiteral("▶");
    }
}

} // namespace

DBGridModel::DBGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void DBGridModel::setQuery(dataset::Query *query)
{
    // The reset spans the switch of query and the refit, so the view never asks the old query for
    // rows. windowChanged comes after endResetModel, so the grid lays out against the new row
    // count.
    beginResetModel();
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    rebuildColumns();
    m_top = 0;
    m_first = 0;
    m_rows = rowsFrom(0);
    endResetModel();
    emit windowChanged();
    if (!query)
        return;
    connect(query, &dataset::Query::aboutToReset, this, [this] {
        // Rows that the view moves its current index through during a reset are flagged, so the
        // grid does not take them as a user's move.
        m_changingRows = true;
        beginResetModel();
    });
    connect(query, &dataset::Query::resetDone, this, [this] {
        rebuildColumns();
        m_indicatorRow = m_query->currentRow();
        m_top = std::clamp(m_top, 0, lastTop());
        // Moves the window the least that fully shows the current row. With 10 rows shown, top 0
        // and current row 25, top becomes 25 - 10 + 1 = 16.
        if (m_indicatorRow >= 0 && m_indicatorRow < m_top)
            m_top = m_indicatorRow;
        else if (m_indicatorRow >= m_top + m_shown)
            m_top = m_indicatorRow - m_shown + 1;
        m_first = firstRowFor(m_top);
        m_rows = rowsFrom(m_first);
        endResetModel();
        m_changingRows = false;
        emit windowChanged();
    });
    connect(query, &dataset::Query::rowAboutToBeAppended, this, &DBGridModel::rowComing);
    connect(query, &dataset::Query::rowAppended, this, &DBGridModel::rowCame);
    connect(query, &dataset::Query::rowAboutToBeRemoved, this, &DBGridModel::rowGoing);
    connect(query, &dataset::Query::rowRemoved, this, &DBGridModel::rowGone);
    connect(query, &dataset::Query::rowDataChanged, this,
            [this](int row) { emitRowChanged(windowRow(row)); });
    connect(query, &dataset::Query::currentRowChanged, this, &DBGridModel::markIndicator);
    connect(query, &dataset::Query::stateChanged, this,
            [this] { markIndicator(m_query->currentRow()); });
}

// A new row enters the model only where the window has room for it; above the
// window it shifts the window's rows down by one.
void DBGridModel::rowComing(int row)
{
    const int at = row - m_first;
    m_changingRows = true;
    if (at < 0) {
        m_pending = Pending::Above;
    } else if (at <= m_rows && m_rows < m_shown + 1) {
        m_pending = Pending::InWindow;
        beginInsertRows(QModelIndex(), at, at);
    } else {
        m_pending = Pending::None;
    }
}

void DBGridModel::rowCame()
{
    if (m_pending == Pending::InWindow) {
        ++m_rows;
        endInsertRows();
    } else if (m_pending == Pending::Above) {
        // A row added above the window shifts both top and first by one, so the window keeps
        // showing the same query rows.
        ++m_top;
        ++m_first;
    }
    m_pending = Pending::None;
    m_changingRows = false;
    // The list's length changed even where the window did not.
    if (!setTop(m_top))
        emit windowChanged();
}

void DBGridModel::rowGoing(int row)
{
    // A removed indicator row is forgotten, so the next markIndicator emits no header change for a
    // row that is gone.
    if (m_indicatorRow == row)
        m_indicatorRow = -1;
    const int at = row - m_first;
    m_changingRows = true;
    if (at < 0) {
        m_pending = Pending::Above;
    } else if (at < m_rows) {
        m_pending = Pending::InWindow;
        beginRemoveRows(QModelIndex(), at, at);
    } else {
        m_pending = Pending::None;
    }
}

// After a removal the window is filled again from the rows below it, or moved
// up when it ran past the list's end.
void DBGridModel::rowGone()
{
    if (m_pending == Pending::InWindow) {
        --m_rows;
        endRemoveRows();
    } else if (m_pending == Pending::Above) {
        --m_top;
        --m_first;
    }
    m_pending = Pending::None;
    m_changingRows = false;
    // The list's length changed even where the window did not.
    if (!setTop(m_top))
        emit windowChanged();
}

int DBGridModel::lastTop() const
{
    // With 100 rows and 10 shown, the last top is 90, and the window 90..99 is full.
    return m_query ? std::max(0, m_query->rowCount() - m_shown) : 0;
}

int DBGridModel::windowRow(int queryRow) const
{
    const int row = queryRow - m_first;
    // With first 20 and 11 model rows, query row 25 maps to model row 5, and query row 31 maps to
    // -1.
    return queryRow >= 0 && row >= 0 && row < m_rows ? row : -1;
}

int DBGridModel::firstRowFor(int top) const
{
    // At the list's end with a cut row, the model starts one row early. With 100 rows, 10 shown
    // and top 90, first is 89 and the model has 11 rows, ending at row 99.
    return m_cut && top > 0 && top == lastTop() ? top - 1 : top;
}

int DBGridModel::rowsFrom(int first) const
{
    return m_query ? std::clamp(m_query->rowCount() - first, 0, m_shown + 1) : 0;
}

void DBGridModel::setPage(int shownRows, bool cutRow)
{
    // A page is never empty, so the window always has room for at least one row.
    m_shown = std::max(1, shownRows);
    m_cut = cutRow;
    // lastTop depends on the page size, so the current top is clamped again.
    setTop(m_top);
}

bool DBGridModel::setTop(int top)
{
    top = std::clamp(top, 0, lastTop());
    const int first = firstRowFor(top);
    const int rows = rowsFrom(first);
    const bool moved = first != m_first;
    if (rows == m_rows && !moved && top == m_top)
        return false;
    // Rows go before the window moves and come after it, so that the rows
    // that stay keep their data through each insertion or removal.
    m_changingRows = true;
    if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    m_top = top;
    m_first = first;
    // A moved window keeps its model rows, so every kept row's cells and row marks are reported as
    // changed.
    if (moved && m_rows > 0) {
        if (!m_columns.empty())
            emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    }
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    m_changingRows = false;
    emit windowChanged();
    return true;
}

void DBGridModel::showRow(int queryRow)
{
    if (queryRow < 0)
        return;
    int top = m_top;
    if (queryRow < top)
        top = queryRow;
    else if (queryRow >= top + m_shown)
        top = queryRow - m_shown + 1;
    setTop(top);
}

void DBGridModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_query)
        return;
    for (const auto &field : m_query->Fields())
        if (field->Visible())
            m_columns.push_back(field.get());
}

void DBGridModel::emitRowChanged(int windowRow)
{
    if (windowRow >= 0 && !m_columns.empty())
        emit dataChanged(index(windowRow, 0), index(windowRow, int(m_columns.size()) - 1));
}

void DBGridModel::markIndicator(int row)
{
    // The old model row is taken before the indicator moves, so both the old and the new row's
    // marks are repainted.
    const int old = windowRow(m_indicatorRow);
    m_indicatorRow = row;
    if (old >= 0)
        emit headerDataChanged(Qt::Vertical, old, old);
    const int now = windowRow(row);
    if (now >= 0)
        emit headerDataChanged(Qt::Vertical, now, now);
}

int DBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole))
        return QVariant();
    ++m_cellsRead;
    // The model row plus first gives the query row, so only rows inside the window are read.
    return m_query->cellText(m_first + index.row(), fieldAt(index.column()));
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < columnCount() ? fieldAt(section)->DisplayLabel() : QVariant();
    return m_query && m_first + section == m_query->currentRow() ? indicatorFor(m_query)
                                                                 : QString();
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex &index) const
{
    // Only a cell has flags: the model's root has none.
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The editable flag lets the grid's own edit() call open the cell viewer.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

} // namespace widgets
