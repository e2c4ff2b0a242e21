#pragma once

#include "DBGridModel.h"
#include "DataAware.h"
#include "GridKeys.h"

#include <QTableView>
#include <functional>

namespace widgets {

// A grid over its data source. The Tab key never enters it; a click does.
// It moves the current row (arrows, pages, Ctrl+Home/End, the mouse), Escape
// cancels the row being edited, and Enter opens and closes a cell viewer. It
// never changes a cell and never adds or removes a row by itself.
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

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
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

    DBGridModel *m_model;
    bool m_following = false;
    // Set while the vertical scroll bar is set by the grid or by the table
    // view's own layout: its value is then no scroll of the user's.
    bool m_settingBar = false;
    // The current cell's column while the current row is scrolled out of view.
    int m_column = 0;
};

} // namespace widgets
