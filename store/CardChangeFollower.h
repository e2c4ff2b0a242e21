#pragma once

#include "TeamCardTable.h"

#include <QObject>
#include <vector>

namespace store {

class CardList;

// Keeps a card list on a server up to date with colleagues' changes: the
// trigger's notices update single cards in browse mode, wait while a card is
// being added or changed, and after a reconnect (when notices may have been
// missed) the list is read again in full. Notices caused by the list's own
// connection are skipped: its saves already show.
class CardChangeFollower : public QObject
{
    Q_OBJECT
public:
    explicit CardChangeFollower(CardList &cards);

    // Notices that wait for the list to return to browse mode.
    int waitingChanges() const { return int(m_waiting.size()) + (m_reloadWaiting ? 1 : 0); }

signals:
    // The list changed by a notice: rows updated, added or removed, or read
    // again.
    void cardsFollowed();

private:
    void noticed(const QString &channel, const QString &payload, int senderPid);
    void reconnected();
    void applyWaiting();
    bool apply(const CardChange &change);

    CardList &m_cards;
    std::vector<CardChange> m_waiting;
    bool m_reloadWaiting = false;
};

} // namespace store
