#pragma once

#include "TfrmMain.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

// Chooses an item of the main window's card menu as the user does: a right
// click on the window's free area, then a click on the item. False when the
// menu did not open or has no such item.
inline bool chooseMenuItem(TfrmMain &window, const QString &text)
{
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {},
                      window.GroupBox1->mapTo(&window, QPoint(4, 4)));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (QAction *action : menu->actions())
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    menu->close();
    return false;
}

// Clicks the rows of an item view, the later ones with Ctrl held, as a
// multiple selection is made with the mouse.
inline void selectRows(QAbstractItemView *view, const QList<int> &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QModelIndex index = view->model()->index(rows[i], 1);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton,
                          i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          view->visualRect(index).center());
    }
}
