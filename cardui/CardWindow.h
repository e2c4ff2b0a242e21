#pragma once

#include "Card.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace dataset {
class Connection;
} // namespace dataset

// What the commands of the main window (its card menu, the files dropped on
// it) and the windows they open may ask of it: the card file it lists, the
// list and its current card, and add mode. They know the main window only
// through this; its controls, its query and its modes stay its own.
class CardWindow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The card file listed: a file's path, or a server's connection string.
    virtual QString cardFilePath() const = 0;
    // Lists the live cards of another card file. A file that cannot be opened
    // or listed leaves the window on the file it had, with its cards listed,
    // and the error says so.
    virtual void openCardFile(const QString &cardFilePath) = 0;
    // The open card file: a server or a file, damaged or read-only.
    virtual const dataset::Connection &connection() const = 0;

    // Lists the cards of statement, whose parameters $1, $2, ... take the
    // values of parameters, with the first card current, and shows their
    // number.
    virtual void listCards(const QString &statement,
                           const QStringList &parameters = QStringList()) = 0;
    // Lists the cards again with the statement last listed, after another
    // window changed the card file.
    virtual void reloadCards() = 0;
    // The statement and the parameter values the list was last loaded with.
    virtual QString listStatement() const = 0;
    virtual QStringList listParameters() const = 0;
    // The number of cards listed.
    virtual int listedCount() const = 0;
    // Shows the find box over the list.
    virtual void openQuickFind() = 0;
    // While the find box narrows the list to the cards it found, their keys
    // in the order they are listed; nothing while no find narrows it.
    virtual std::optional<std::vector<qint64>> foundCardIds() const = 0;

    // Whether a card is current; its key and its fifteen values.
    virtual bool hasCurrentCard() const = 0;
    virtual qint64 currentCardId() const = 0;
    virtual cardfile::Card currentCard() const = 0;
    // True while a card is being added or modified and not yet saved.
    virtual bool cardBeingEdited() const = 0;
    // Enters add mode as 新增 does, with the values that are not empty in the
    // edits.
    virtual void addCard(const cardfile::Card &values) = 0;

    // The keys of the selected cards, in the order they are listed: the
    // current card alone after a plain click, an arrow key or any other move
    // in the list; more after Ctrl+click, Shift+click, Shift with the arrow
    // keys or Ctrl+A in the grid. Empty when no card is listed.
    virtual std::vector<qint64> selectedCardIds() const = 0;
    // How many cards are selected, without reading their keys.
    virtual int selectedCount() const = 0;
    // Takes the cards with these keys off the list without reading the card
    // file again (they were marked deleted), and shows the number left.
    virtual void removeListedCards(const std::vector<qint64> &ids) = 0;

    // The window and the controls on which dropped files land.
    virtual QList<QWidget *> dropTargets() = 0;

signals:
    // The list went back to browsing: the card being added or modified was
    // saved or dropped, or the list was loaded.
    void listBrowsing();
    // Other cards were selected, or the list changed under the selection.
    void selectionChanged();
};
