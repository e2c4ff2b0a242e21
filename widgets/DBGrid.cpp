#include "DBGrid.h"

#include "Application.h"
#include "DataSource.h"
#include "KeyPress.h"
#include "Query.h"

#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace widgets {

// The grid's cell editor only shows a value: it takes no text, so no cell is
// ever changed from the grid. Its keys go to the grid first.
class CellViewerDelegate : public QStyledItemDelegate
{
public:
    explicit CellViewerDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setReadOnly(true);
        editor->setContextMenuPolicy(Qt::NoContextMenu);
        editor->setAcceptDrops(false);
        return editor;
    }
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress &&
            m_grid->viewerKeyPress(static_cast<QKeyEvent *>(event)))
            return true;
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    DBGrid *m_grid;
};

namespace {

// The row header shows only the current row's mark, at a fixed width. Its
// size hint is that width: Qt would otherwise measure the header texts of up
// to 200 rows for it after every added, removed or re-marked row.
class RowHeader : public QHeaderView
{
public:
    explicit RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(true);
    }
    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }
};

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
        m_changingRows = true;
        beginResetModel();
    });
    connect(query, &dataset::Query::resetDone, this, [this] {
        rebuildColumns();
        m_indicatorRow = m_query->currentRow();
        m_top = std::clamp(m_top, 0, lastTop());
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
    return m_query ? std::max(0, m_query->rowCount() - m_shown) : 0;
}

int DBGridModel::windowRow(int queryRow) const
{
    const int row = queryRow - m_first;
    return queryRow >= 0 && row >= 0 && row < m_rows ? row : -1;
}

int DBGridModel::firstRowFor(int top) const
{
    return m_cut && top > 0 && top == lastTop() ? top - 1 : top;
}

int DBGridModel::rowsFrom(int first) const
{
    return m_query ? std::clamp(m_query->rowCount() - first, 0, m_shown + 1) : 0;
}

void DBGridModel::setPage(int shownRows, bool cutRow)
{
    m_shown = std::max(1, shownRows);
    m_cut = cutRow;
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
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DBGridModel(this))
{
    setVerticalHeader(new RowHeader(this));
    setModel(m_model);
    setItemDelegate(new CellViewerDelegate(this));
    setFocusPolicy(Qt::ClickFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("▶")) + 8);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setHighlightSections(false);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        followQuery();
    });
    connect(m_model, &DBGridModel::windowChanged, this, [this] {
        showWindow();
        placeCurrent();
    });
}

void DBGrid::linkQuery(dataset::Query *q)
{
    m_model->setQuery(q);
    if (q)
        connect(q, &dataset::Query::currentRowChanged, this, &DBGrid::followQuery);
    applyColumnWidths();
    followQuery();
}

// A column is as wide as its display width in digits of the grid's font, but
// never narrower than its title.
void DBGrid::applyColumnWidths()
{
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics titles(horizontalHeader()->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const dataset::Field *field = m_model->fieldAt(c);
        const int width = field->DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0')) + 4;
        const int title = titles.horizontalAdvance(field->DisplayLabel()) + 4;
        setColumnWidth(c, std::max(width, title));
    }
}

// Brings the query's current row into view and puts the current cell on it.
void DBGrid::followQuery()
{
    if (dataset::Query *q = query())
        m_model->showRow(q->currentRow());
    placeCurrent();
}

void DBGrid::placeCurrent()
{
    dataset::Query *q = query();
    if (!q || m_model->columnCount() == 0)
        return;
    if (currentIndex().isValid())
        m_column = currentIndex().column();
    const int row = m_model->windowRow(q->currentRow());
    const QModelIndex target = row < 0 ? QModelIndex() : m_model->index(row, m_column);
    if (currentIndex() == target)
        return;
    m_following = true;
    if (target.isValid())
        setCurrentIndex(target);
    else
        selectionModel()->clear();
    m_following = false;
}

// The vertical scroll bar spans the whole list, one step a row, its value the
// window's first fully shown row; the table view itself never scrolls
// vertically.
void DBGrid::showWindow()
{
    QScrollBar *bar = verticalScrollBar();
    const bool setting = m_settingBar;
    m_settingBar = true;
    bar->setRange(0, m_model->lastTop());
    bar->setPageStep(m_model->shownRows());
    bar->setSingleStep(1);
    bar->setValue(m_model->top());
    m_settingBar = setting;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const int offset = m_model->firstRow() < m_model->top()
                           ? rowHeight - (viewport()->height() - m_model->shownRows() * rowHeight)
                           : 0;
    if (verticalHeader()->offset() != offset) {
        verticalHeader()->setOffset(offset);
        viewport()->update();
    }
}

void DBGrid::updateGeometries()
{
    const bool setting = m_settingBar;
    m_settingBar = true;
    QTableView::updateGeometries();
    m_settingBar = setting;
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int height = viewport()->height();
    const int shown = std::max(1, height / rowHeight);
    const bool cut = height > shown * rowHeight;
    if (shown != m_model->shownRows() || cut != m_model->rowCut())
        m_model->setPage(shown, cut);
    else
        showWindow();
}

void DBGrid::scrollContentsBy(int dx, int)
{
    QTableView::scrollContentsBy(dx, 0);
}

void DBGrid::verticalScrollbarValueChanged(int value)
{
    QTableView::verticalScrollbarValueChanged(value);
    if (!m_settingBar)
        m_model->setTop(value);
}

// The table view scrolls only sideways: the window's rows are always in view.
void DBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const bool setting = m_settingBar;
    m_settingBar = true;
    QTableView::scrollTo(index, hint);
    m_settingBar = setting;
    showWindow();
}

// The keys move over the query's rows, not the window's: the window follows
// the row they lead to.
QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    dataset::Query *q = query();
    const int columns = m_model->columnCount();
    if (!q || q->currentRow() < 0 || columns == 0)
        return QModelIndex();
    const QHeaderView *header = horizontalHeader();
    const int page = m_model->shownRows();
    int row = q->currentRow();
    int visual = header->visualIndex(currentIndex().isValid() ? currentIndex().column() : m_column);
    const bool control = modifiers & Qt::ControlModifier;
    switch (cursorAction) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        visual = 0;
        if (control)
            row = 0;
        break;
    case MoveEnd:
        visual = columns - 1;
        if (control)
            row = q->rowCount() - 1;
        break;
    case MoveLeft:
        visual = std::max(0, visual - 1);
        break;
    case MoveRight:
        visual = std::min(columns - 1, visual + 1);
        break;
    // Tab and Shift+Tab run through the cells row by row and wrap around at
    // the list's ends.
    case MovePrevious:
        if (visual > 0) {
            --visual;
        } else {
            row = row > 0 ? row - 1 : q->rowCount() - 1;
            visual = columns - 1;
        }
        break;
    case MoveNext:
        if (visual < columns - 1) {
            ++visual;
        } else {
            row = row < q->rowCount() - 1 ? row + 1 : 0;
            visual = 0;
        }
        break;
    }
    row = std::clamp(row, 0, q->rowCount() - 1);
    m_model->showRow(row);
    return m_model->index(m_model->windowRow(row), header->logicalIndex(visual));
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    dataset::Query *q = query();
    if (m_following || m_model->changingRows() || !q || !current.isValid() ||
        m_model->queryRow(current.row()) == q->currentRow())
        return;
    const int row = m_model->queryRow(current.row());
    Application::instance().Guard([q, row] { q->MoveTo(row); });
    // The move may have been refused (a post that failed): show where the
    // query really stands.
    followQuery();
}

bool DBGrid::typedReturn(const QString &typed)
{
    bool opened = false;
    for (QChar ch : typed) {
        if (OnKeyPress)
            Application::instance().Guard([&] { OnKeyPress(this, ch); });
        if (ch == carriageReturn)
            opened = !opened;
    }
    return opened;
}

void DBGrid::toggleEditor()
{
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget *editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        else
            closePersistentEditor(currentIndex());
        setFocus();
    } else if (currentIndex().isValid()) {
        edit(currentIndex(), QAbstractItemView::AllEditTriggers, nullptr);
    }
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    dataset::Query *q = query();
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (q)
            Application::instance().Guard([q] { q->Cancel(); });
        return;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        event->accept();
        return;
    default:
        break;
    }
    const QString typed = typedCharacters(event);
    if (!typed.isEmpty()) {
        event->accept();
        if (typedReturn(typed))
            toggleEditor();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Text that an input method commits is typed text too: it goes through the
// hook like typed characters and never starts editing a cell or searches the
// rows.
void DBGrid::inputMethodEvent(QInputMethodEvent *event)
{
    event->accept();
    if (typedReturn(event->commitString()))
        toggleEditor();
}

// Keys in the cell viewer: typed characters go through the same hook, a
// carriage return closes it, Escape closes it and cancels the row's edit.
bool DBGrid::viewerKeyPress(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        toggleEditor();
        if (dataset::Query *q = query())
            Application::instance().Guard([q] { q->Cancel(); });
        return true;
    }
    const QString typed = typedCharacters(event);
    if (typed.isEmpty())
        return false;
    if (typedReturn(typed))
        toggleEditor();
    return true;
}

} // namespace widgets
