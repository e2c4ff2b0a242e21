#pragma once

#include "PgConnection.h"
#include "TeamCardTable.h"

#include <QObject>
#include <memory>
#include <set>

class QThread;

namespace store {

class CardList;

// Keeps a card list on a server up to date with colleagues' changes. The
// trigger's notices name the changed cards; in browse mode they are read
// again in batches, off the UI thread over a connection of the follower's
// own, one statement a batch, and each batch is shown in one step between
// turns of the event loop. While a card is being added or changed they wait,
// and so do batches read meanwhile; after a reconnect (when notices may have
// been missed) the list is read again in full. Notices caused by the list's
// own connection are skipped: its saves already show.
class CardChangeFollower : public QObject
{
    Q_OBJECT
public:
    explicit CardChangeFollower(CardList &cards);
    ~CardChangeFollower() override;

    // The most cards one statement reads again.
    static constexpr int batchSize = 500;

    // Cards noticed and not yet shown, and a full reload that waits.
    int waitingChanges() const;

signals:
    // The list changed by a notice: rows updated, added or removed, or read
    // again.
    void cardsFollowed();

private:
    struct Read;

    void noticed(const QString &channel, const QString &payload, int senderPid);
    void reconnected();
    void schedule();
    void applyWaiting();
    void startReading();
    void readDone();
    bool reload();

    CardList &m_cards;
    std::set<long long> m_waiting;
    bool m_reloadWaiting = false;
    bool m_scheduled = false;
    // The batch being read, and the thread that reads it over m_reader.
    std::unique_ptr<Read> m_read;
    std::unique_ptr<QThread> m_thread;
    dataset::PgConnection m_reader;
};

} // namespace store
