#pragma once

// What the query window tests share: a small card file (or the same cards on a
// server) with varied values, the main window over it, and ways to drive a
// query window and read the result.

#include "CardStoreFixture.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "TfrmQuery.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace queryfixture {

// Nine cards in store order: seven live ones, "王五" flagged deleted and
// "赵六" with an empty flag; both of those match most searches, so a search
// that lists them has lost its condition on the flag.
std::vector<testsupport::Card> cards();

// The live cards' names in store order.
QStringList liveNames();

// cards() on a store, and the main window over them.
class Fixture
{
public:
    explicit Fixture(const QString &store = storetest::sqlite);
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    // The card file's path; on a server, libpq's key=value form.
    QString path() const { return m_cards.cardFile(); }
    // False when the main window could not be shown and made active.
    bool show() { return guisupport::showActive(window.get()); }

    // Every row and the tables of the store, to tell whether it changed.
    QList<QStringList> dump() const;
    // Every row of a select on the store, each value as text.
    QList<QStringList> rows(const QString &sql) const { return m_cards.rows(sql); }

    // Presses ButQ and gives the new query window (nullptr when none came).
    TfrmQuery *openQuery();

    // The names in the card list, in list order; empty when it is closed.
    QStringList listedNames() const { return guisupport::listedNames(window->cardQuery()); }
    QString countPanel() const { return window->StatusBar1->panelText(6); }

private:
    storetest::CardStoreFixture m_cards;

public:
    // Made after the cards, so closed before they are removed.
    std::unique_ptr<TfrmMain> window;
};

// Waits until the window is shown, active and has the focus on Button1.
bool waitReady(TfrmQuery *query);

// Fills in the field box and the content edit and presses the Query button.
void search(TfrmQuery *query, const QString &caption, const QString &content);

} // namespace queryfixture
