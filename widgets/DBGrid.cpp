#include "DBGrid.h"

#include "Application.h"
#include "CellViewerDelegate.h"
#include "KeyPress.h"
#include "Query.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace widgets {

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

// The column titles change only with the columns, the font or the style: the
// title header measures them once for its size hint, where Qt would measure
// every title again whenever the grid's rows move.
class ColumnHeader : public QHeaderView
{
public:
    explicit ColumnHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
    }
    void setModel(QAbstractItemModel *model) override
    {
        // Only this header's own watches on the old model go with it; the
        // connections Qt's header made stay in its own hands.
        delete m_watch;
        m_watch = new QObject(this);
        QHeaderView::setModel(model);
        m_hint = QSize();
        if (!model)
            return;
        const auto forget = [this] { m_hint = QSize(); };
        connect(model, &QAbstractItemModel::modelReset, m_watch, forget);
        connect(model, &QAbstractItemModel::layoutChanged, m_watch, forget);
        connect(model, &QAbstractItemModel::columnsInserted, m_watch, forget);
        connect(model, &QAbstractItemModel::columnsRemoved, m_watch, forget);
        connect(model, &QAbstractItemModel::headerDataChanged, m_watch,
                [this](Qt::Orientation orientation) {
                    if (orientation == Qt::Horizontal)
                        m_hint = QSize();
                });
    }
    QSize sizeHint() const override
    {
        if (!m_hint.isValid())
            m_hint = QHeaderView::sizeHint();
        return m_hint;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_hint = QSize();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QSize m_hint;
    QObject *m_watch = nullptr;
};

} // namespace

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DBGridModel(this))
{
    setHorizontalHeader(new ColumnHeader(this));
    setVerticalHeader(new RowHeader(this));
    setModel(m_model);
    setItemDelegate(
        new CellViewerDelegate(this, [this](QKeyEvent *event) { return viewerKeyPress(event); }));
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
        showSelection();
    });
}

void DBGrid::linkQuery(dataset::Query *q)
{
    m_model->setQuery(q);
    if (q) {
        connect(q, &dataset::Query::currentRowChanged, this, &DBGrid::followQuery);
        connect(q, &dataset::Query::currentRowChanged, this, &DBGrid::currentRowMoved);
        // Rows that others add or remove move the selected rows with them.
        connect(q, &dataset::Query::rowAppended, this, [this](int row) {
            RowSelection moved = m_selection;
            moved.rowInserted(row);
            changeSelection(moved);
        });
        connect(q, &dataset::Query::rowRemoved, this, [this](int row) {
            RowSelection moved = m_selection;
            moved.rowRemoved(row);
            if (m_anchor > row)
                --m_anchor;
            changeSelection(moved);
        });
    }
    applyColumnWidths();
    followQuery();
    currentRowMoved(q ? q->currentRow() : -1);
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

void DBGrid::currentRowMoved(int row)
{
    if (m_extending)
        return;
    m_anchor = row;
    RowSelection only;
    only.setOnly(row);
    changeSelection(only);
}

void DBGrid::changeSelection(const RowSelection &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    showSelection();
    emit selectionChanged();
}

bool DBGrid::showsSeveral() const
{
    const dataset::Query *q = query();
    return q && !m_selection.isOnly(q->currentRow());
}

// Several selected rows show whole; the current row alone shows as the table
// view shows its current cell, as it always has.
void DBGrid::showSelection()
{
    if (!selectionModel())
        return;
    if (!showsSeveral()) {
        if (m_showingSeveral) {
            m_showingSeveral = false;
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        }
        return;
    }
    m_showingSeveral = true;
    QItemSelection shown;
    const int last = m_model->columnCount() - 1;
    for (int row = 0; row < m_model->rowCount() && last >= 0; ++row)
        if (m_selection.contains(m_model->queryRow(row)))
            shown.select(m_model->index(row, 0), m_model->index(row, last));
    selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect);
}

void DBGrid::selectAllRows()
{
    const dataset::Query *q = query();
    if (!q || q->rowCount() == 0)
        return;
    RowSelection all;
    all.setRange(0, q->rowCount() - 1);
    changeSelection(all);
}

bool DBGrid::moveKeepingSelection(int row, int column)
{
    dataset::Query *q = query();
    if (!q)
        return false;
    const QScopedValueRollback extending(m_extending, true);
    m_column = column;
    if (row != q->currentRow())
        Application::instance().Guard([q, row] { q->MoveTo(row); });
    followQuery();
    return q->currentRow() == row;
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    m_dragPossible = false;
    m_pressWaits = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    dataset::Query *q = query();
    if (event->button() != Qt::LeftButton || !index.isValid() || !q) {
        QTableView::mousePressEvent(event);
        return;
    }
    const int row = m_model->queryRow(index.row());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->accept();
        RowSelection selection = m_selection;
        const int anchor = m_anchor >= 0 ? m_anchor : q->currentRow();
        if (modifiers & Qt::ShiftModifier) {
            if (modifiers & Qt::ControlModifier)
                selection.addRange(anchor, row);
            else
                selection.setRange(anchor, row);
        } else {
            selection.toggle(row);
        }
        if (!moveKeepingSelection(row, index.column()))
            return;
        if (!(modifiers & Qt::ShiftModifier))
            m_anchor = row;
        changeSelection(selection);
        showSelection();
        return;
    }
    if (DragRows && m_selection.contains(row)) {
        m_dragPossible = true;
        m_pressAt = event->position().toPoint();
        // A plain click on one of several selected rows selects it alone, at
        // the release, unless the press begins a drag.
        if (showsSeveral()) {
            m_pressWaits = true;
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void DBGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragPossible && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - m_pressAt).manhattanLength() <
            QApplication::startDragDistance())
            return;
        m_dragPossible = false;
        m_pressWaits = false;
        auto *drag = new QDrag(this);
        drag->setMimeData(DragRows());
        drag->exec(Qt::CopyAction);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void DBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragPossible = false;
    if (m_pressWaits) {
        m_pressWaits = false;
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QTableView::mousePressEvent(&press);
        // A press on the current row moves nothing: the row is selected alone
        // here.
        if (dataset::Query *q = query())
            currentRowMoved(q->currentRow());
    }
    QTableView::mouseReleaseEvent(event);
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
    {
        const QScopedValueRollback settingBar(m_settingBar, true);
        QScrollBar *bar = verticalScrollBar();
        bar->setRange(0, m_model->lastTop());
        bar->setPageStep(m_model->shownRows());
        bar->setSingleStep(1);
        bar->setValue(m_model->top());
    }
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
    {
        const QScopedValueRollback settingBar(m_settingBar, true);
        QTableView::updateGeometries();
    }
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
    {
        const QScopedValueRollback settingBar(m_settingBar, true);
        QTableView::scrollTo(index, hint);
    }
    showWindow();
}

GridKey DBGrid::keyFor(CursorAction action)
{
    switch (action) {
    case MoveUp:
        return GridKey::Up;
    case MoveDown:
        return GridKey::Down;
    case MovePageUp:
        return GridKey::PageUp;
    case MovePageDown:
        return GridKey::PageDown;
    case MoveHome:
        return GridKey::Home;
    case MoveEnd:
        return GridKey::End;
    case MoveLeft:
        return GridKey::Left;
    case MoveRight:
        return GridKey::Right;
    case MoveNext:
        return GridKey::Tab;
    case MovePrevious:
        return GridKey::BackTab;
    }
    Q_UNREACHABLE();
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
    const GridCell from{
        q->currentRow(),
        header->visualIndex(currentIndex().isValid() ? currentIndex().column() : m_column)};
    const GridCell to = gridKeyMove(keyFor(cursorAction), modifiers & Qt::ControlModifier, from,
                                    q->rowCount(), columns, m_model->shownRows());
    m_model->showRow(to.row);
    return m_model->index(m_model->windowRow(to.row), header->logicalIndex(to.column));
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
    showSelection();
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

bool DBGrid::extendsSelection(const QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::ShiftModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    dataset::Query *q = query();
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        selectAllRows();
        return;
    }
    if (q && extendsSelection(event)) {
        const int anchor = m_anchor >= 0 ? m_anchor : q->currentRow();
        {
            const QScopedValueRollback extending(m_extending, true);
            QTableView::keyPressEvent(event);
        }
        RowSelection selection;
        selection.setRange(anchor, q->currentRow());
        m_anchor = anchor;
        changeSelection(selection);
        showSelection();
        return;
    }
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
