#pragma once

#include "CommandRules.h"

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QMenu;
class CardWindow;

// One row of the card menu: a command, or a separator when it has no text.
struct CardMenuRow
{
    QString text;
    // Works anywhere in the main window, with the menu closed too.
    QKeySequence shortcut;
    // Changes the open card file, so a damaged or read-only file refuses it.
    bool writes = false;
    // May run while a card is being added or modified.
    bool whileEditing = false;
    std::function<void(CardWindow &)> handler;
};

// The rows of the main window's card menu, top to bottom.
std::vector<CardMenuRow> cardMenuRows();

// The name of a command in the boxes it shows: its menu text without the
// ellipsis.
QString commandCaption(const QString &menuText);

// The card menu of a main window. A right click on the grid or on the
// window's free area opens it, and so does the menu key or Shift+F10 there;
// the edits keep their own edit menu. Each row's action belongs to the
// window, so that its shortcut works anywhere in the window; the menu shows
// the same actions. A row runs through the handler guard, after
// commandAllowed().
class CardMenu : public QObject
{
    Q_OBJECT
public:
    CardMenu(CardWindow *window, const std::vector<CardMenuRow> &rows);

    QMenu *menu() const { return m_menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CardWindow *m_window;
    QMenu *m_menu;
};
