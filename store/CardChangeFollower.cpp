#include "CardChangeFollower.h"

#include "CardStore.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Params.h"
#include "Query.h"
#include "RowStore.h"

#include <QThread>
#include <QTimer>
#include <vector>

namespace store {

namespace {

// How long the follower's reads wait for a server that says nothing.
constexpr int readWaitLimitMs = 30000;

// Keeps the rows of a statement as they arrive.
class RowsKept : public dataset::PgRowSink
{
public:
    explicit RowsKept(dataset::RowStore &rows) : m_rows(rows) {}
    void columns(const std::vector<dataset::PgColumn> &columns) override
    {
        m_rows.clear(int(columns.size()));
    }
    void row(const dataset::RawValue *values) override { m_rows.append(values); }

private:
    dataset::RowStore &m_rows;
};

} // namespace

// A batch of cards read again: what the read thread needs, set on the UI
// thread before it starts, and what it read, looked at after it has ended.
struct CardChangeFollower::Read
{
    QString connectionString;
    QString sql;
    QStringList parameters;
    std::vector<QByteArray> keys;
    dataset::RowStore rows;
    bool failed = false;
};

CardChangeFollower::CardChangeFollower(CardList &cards) : QObject(&cards), m_cards(cards)
{
    m_reader.WaitLimitMs = readWaitLimitMs;
    connect(cards.ADOConnection1, &dataset::Connection::notified, this,
            &CardChangeFollower::noticed);
    connect(cards.ADOConnection1, &dataset::Connection::reconnected, this,
            &CardChangeFollower::reconnected);
    // Back in browse mode (a save or a cancel), the changes that waited are
    // applied once the save's own work is done.
    connect(cards.ADOQuery1, &dataset::Query::stateChanged, this, &CardChangeFollower::schedule);
}

CardChangeFollower::~CardChangeFollower()
{
    if (m_thread) {
        m_reader.cancel();
        m_thread->wait();
    }
}

int CardChangeFollower::waitingChanges() const
{
    return int(m_waiting.size()) + (m_read ? int(m_read->keys.size()) : 0) +
           (m_reloadWaiting ? 1 : 0);
}

void CardChangeFollower::noticed(const QString &channel, const QString &payload, int senderPid)
{
    if (channel != cardChangeChannel || senderPid == m_cards.ADOConnection1->backendPid())
        return;
    const std::optional<CardChange> change = parseCardChange(payload);
    if (!change || !m_cards.ADOQuery1->Active())
        return;
    if (change->kind == CardChange::Kind::Reload)
        m_reloadWaiting = true;
    else
        m_waiting.insert(change->id);
    schedule();
}

void CardChangeFollower::reconnected()
{
    m_waiting.clear();
    m_reloadWaiting = true;
    schedule();
}

// A burst of notices, or of state changes, applies the changes once, from
// the event loop.
void CardChangeFollower::schedule()
{
    if (m_scheduled || m_thread || waitingChanges() == 0 ||
        m_cards.ADOQuery1->state() != dataset::Query::State::Browse)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        applyWaiting();
    });
}

void CardChangeFollower::applyWaiting()
{
    const dataset::Query &query = *m_cards.ADOQuery1;
    if (m_thread || query.state() != dataset::Query::State::Browse)
        return;
    if (m_reloadWaiting || (!m_waiting.empty() && !query.canRefreshRows())) {
        m_reloadWaiting = false;
        m_waiting.clear();
        if (reload())
            emit cardsFollowed();
        return;
    }
    if (!m_waiting.empty())
        startReading();
}

void CardChangeFollower::startReading()
{
    const dataset::Query &query = *m_cards.ADOQuery1;
    m_read = std::make_unique<Read>();
    m_read->connectionString = m_cards.ADOConnection1->ConnectionString;
    m_read->sql = query.refreshStatement();
    m_read->parameters = query.Parameters;
    while (!m_waiting.empty() && int(m_read->keys.size()) < batchSize) {
        m_read->keys.push_back(QByteArray::number(*m_waiting.begin()));
        m_waiting.erase(m_waiting.begin());
    }
    m_thread.reset(QThread::create([read = m_read.get(), reader = &m_reader] {
        try {
            if (reader->ConnectionString != read->connectionString) {
                reader->Close();
                reader->ConnectionString = read->connectionString;
            }
            reader->Open();
            dataset::Params params;
            for (const QString &parameter : read->parameters)
                params.add(parameter);
            params.addArray(read->keys);
            RowsKept rows(read->rows);
            reader->readRows(read->sql, params, rows);
        } catch (const dataset::DataSetError &) {
            read->failed = true;
        }
    }));
    connect(m_thread.get(), &QThread::finished, this, &CardChangeFollower::readDone);
    m_thread->start();
}

void CardChangeFollower::readDone()
{
    m_thread->wait();
    m_thread.reset();
    const std::unique_ptr<Read> read = std::move(m_read);
    dataset::Query &query = *m_cards.ADOQuery1;
    // A read that failed (the server went away) leaves the list as it is: the
    // full reload after the reconnect brings it up to date.
    if (read->failed) {
        m_reloadWaiting = true;
        return;
    }
    // A card being edited meanwhile, or another statement listed: the cards
    // are read again later.
    if (query.state() != dataset::Query::State::Browse || query.refreshStatement() != read->sql ||
        query.Parameters != read->parameters) {
        for (const QByteArray &key : read->keys)
            m_waiting.insert(key.toLongLong());
        schedule();
        return;
    }
    query.refreshRows(read->keys, read->rows);
    emit cardsFollowed();
    schedule();
}

// A notice comes from the event loop, where no error may pass: a list that
// cannot be read now (the connection is down) stays as it is, and the full
// reload after the reconnect brings it up to date.
bool CardChangeFollower::reload()
{
    dataset::Query &query = *m_cards.ADOQuery1;
    try {
        const int current = query.currentRow();
        m_cards.ReloadCards();
        if (current >= 0 && current < query.rowCount())
            query.MoveTo(current);
        return true;
    } catch (const dataset::DataSetError &) {
        m_reloadWaiting = true;
        return false;
    }
}

} // namespace store
