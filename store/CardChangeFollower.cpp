#include "CardChangeFollower.h"

#include "CardStore.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Query.h"

#include <QTimer>

namespace store {

CardChangeFollower::CardChangeFollower(CardList &cards) : QObject(&cards), m_cards(cards)
{
    connect(cards.ADOConnection1, &dataset::Connection::notified, this,
            &CardChangeFollower::noticed);
    connect(cards.ADOConnection1, &dataset::Connection::reconnected, this,
            &CardChangeFollower::reconnected);
    // Back in browse mode (a save or a cancel), the changes that waited are
    // applied once the save's own work is done.
    connect(cards.ADOQuery1, &dataset::Query::stateChanged, this, [this] {
        if (m_cards.ADOQuery1->state() == dataset::Query::State::Browse && waitingChanges() > 0)
            QTimer::singleShot(0, this, &CardChangeFollower::applyWaiting);
    });
}

void CardChangeFollower::noticed(const QString &channel, const QString &payload, int senderPid)
{
    if (channel != cardChangeChannel || senderPid == m_cards.ADOConnection1->backendPid())
        return;
    const std::optional<CardChange> change = parseCardChange(payload);
    if (!change || !m_cards.ADOQuery1->Active())
        return;
    if (m_cards.ADOQuery1->state() != dataset::Query::State::Browse) {
        if (change->kind == CardChange::Kind::Reload)
            m_reloadWaiting = true;
        else
            m_waiting.push_back(*change);
        return;
    }
    if (apply(*change))
        emit cardsFollowed();
}

void CardChangeFollower::reconnected()
{
    m_waiting.clear();
    m_reloadWaiting = true;
    if (m_cards.ADOQuery1->state() == dataset::Query::State::Browse)
        QTimer::singleShot(0, this, &CardChangeFollower::applyWaiting);
}

void CardChangeFollower::applyWaiting()
{
    if (m_cards.ADOQuery1->state() != dataset::Query::State::Browse)
        return;
    bool changed = false;
    if (m_reloadWaiting) {
        m_waiting.clear();
        m_reloadWaiting = false;
        changed = apply(CardChange());
    }
    std::vector<CardChange> waiting;
    waiting.swap(m_waiting);
    for (const CardChange &change : waiting)
        changed = apply(change) || changed;
    if (changed)
        emit cardsFollowed();
}

// A notice comes from the event loop, where no error may pass: a change that
// cannot be read now (the connection is down) leaves the list as it is, and
// the full reload after the reconnect brings it up to date.
bool CardChangeFollower::apply(const CardChange &change)
{
    dataset::Query &query = *m_cards.ADOQuery1;
    try {
        if (change.kind != CardChange::Kind::Reload && query.canRefreshRows()) {
            query.refreshRow(QString::number(change.id));
        } else {
            const int current = query.currentRow();
            m_cards.ReloadCards();
            if (current >= 0 && current < query.rowCount())
                query.MoveTo(current);
        }
        return true;
    } catch (const dataset::DataSetError &) {
        m_reloadWaiting = true;
        return false;
    }
}

} // namespace store
