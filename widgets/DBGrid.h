#pragma once

#include "DBGridModel.h"
#include "DataAware.h"
#include "GridKeys.h"
#include "RowSelection.h"

#include <QPoint>
#include <QTableView>
#include <functional>

class QMimeData;

namespace widgets {

// A grid over its data source. The Tab key never enters it; a click does.
// It moves the current row (arrows, pages, Ctrl+Home/End, the mouse), Escape
// cancels the row being edited, and Enter opens and closes a cell viewer. It
// never changes a cell and never adds or removes a row by itself.
//
// It selects rows of the list: the current row alone after a plain click, an
// arrow key or any other move; Ctrl+click adds or leaves out a row,
// Shift+click and the arrow keys with Shift select the rows from the anchor
// (the row last clicked or moved to without Shift) to the one they lead to,
// Ctrl+Shift+click adds them, and Ctrl+A selects every row. Each of them
// moves the current row as a click or key does (Ctrl+A leaves it). While
// more rows than the current one are selected they show whole; a press on
// one of them and a move of the mouse drags them (see DragRows).
class DBGrid : public QTableView, public DataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
public:
    explicit DBGrid(QWidget *parent = nullptr);
    DBGridModel *gridModel() const { return m_model; }

    // Sees each typed or committed character first and may replace it; a
    // carriage return opens or closes the cell viewer.
    std::function<void(QObject *sender, QChar &key)> OnKeyPress;

    // The data of a drag of the selected rows; the rows are never dragged
    // while it is not set.
    std::function<QMimeData *()> DragRows;

    // The selected rows of the list, in the query's row numbers.
    const RowSelection &selection() const { return m_selection; }
    // Selects every row of the list, as Ctrl+A does.
    void selectAllRows();

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    void selectionChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void verticalScrollbarValueChanged(int value) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void linkQuery(dataset::Query *query) override;

private:
    static GridKey keyFor(CursorAction action);
    bool viewerKeyPress(QKeyEvent *event);
    void applyColumnWidths();
    void followQuery();
    // Puts the current cell on the query's current row when the window shows
    // it, and clears it when it does not.
    void placeCurrent();
    // Sets the scroll bar, and the offset that lets a window at the list's
    // end show its last row at the bottom edge.
    void showWindow();
    // Runs typed characters through the hook; true when an odd number of them
    // came out as a carriage return, each of which opens or closes the cell
    // viewer.
    bool typedReturn(const QString &typed);
    void toggleEditor();
    // The current row moved: anything but a selecting click or key selects
    // it alone.
    void currentRowMoved(int row);
    // Moves the current row to row, keeping the selection, as a click on the
    // cell in column does; false when the move was refused.
    bool moveKeepingSelection(int row, int column);
    // A key with Shift that moves the current cell.
    static bool extendsSelection(const QKeyEvent *event);
    void changeSelection(const RowSelection &selection);
    // True while the selection is more (or other) than the current row.
    bool showsSeveral() const;
    // Shows the selected rows of the window as selected, whole.
    void showSelection();

    DBGridModel *m_model;
    bool m_following = false;
    // Set while the vertical scroll bar is set by the grid or by the table
    // view's own layout: its value is then no scroll of the user's.
    bool m_settingBar = false;
    // The current cell's column while the current row is scrolled out of view.
    int m_column = 0;
    RowSelection m_selection;
    int m_anchor = -1;
    // Set while a selecting click or key moves the current row.
    bool m_extending = false;
    // Set while the window shows several rows selected.
    bool m_showingSeveral = false;
    // A press on a selected row, which may begin a drag of the rows; when
    // several were selected the press itself waits for the release.
    bool m_dragPossible = false;
    bool m_pressWaits = false;
    QPoint m_pressAt;
};

} // namespace widgets
