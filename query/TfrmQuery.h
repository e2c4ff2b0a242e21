#pragma once

#include "ui_TfrmQuery.h"

#include <QWidget>
#include <optional>

class QInputMethodEvent;
class QKeyEvent;

namespace dataset {
class Connection;
class Query;
} // namespace dataset

namespace store {
class CardList;
}

// The query window: narrows the card list to the live cards whose chosen field
// contains a text, ordered by that field, or brings back every live card. It
// works on its owner's card list and hides itself when closed. It is a
// top-level window of its own, never kept in front of its owner, which
// releases it. The declared
// form is a public base, as in the main window: tests drive its controls.
class TfrmQuery : public QWidget, public Ui::TfrmQuery
{
    Q_OBJECT
public:
    TfrmQuery(QWidget *owner, store::CardList *cards);

    // The column a field caption names; empty for any other text.
    static QString ColumnForCaption(const QString &caption);
    // The search statement for a column of the cards on connection: the
    // cards whose column contains the pattern that is its parameter $1.
    static QString searchStatement(const dataset::Connection &connection, const QString &column);
    // The pattern for a content text.
    static QString searchPattern(const QString &content);

    void ComboBox1Change(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);

signals:
    // The card list was loaded again by a search or by all cards.
    void cardsReloaded();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool completeFieldBox(const QKeyEvent *key);
    bool completeFieldBoxWith(const QString &typed);
    void inputToFieldBox(QInputMethodEvent *event);
    void fieldBoxChanged(const QString &before);

    store::CardList *Cards;
    dataset::Query *ADOQuery1;
    // The field box's text when the input method began composing; empty
    // while nothing is being composed.
    std::optional<QString> m_textBeforeComposing;
};
