/*
 * Keeps the CardDAV sync's bookkeeping tables and performs the sync's reads and writes of cards on
 * the store, on either a local SQLite file or a server connection. Cards are read from Dept,
 * pictures from CardImage and memberships from CardGroup. Each card is summarised by cardHash,
 * which the Pairing rows keep to tell whether a card changed since it last matched the server. A
 * few statements run once per card; these are prepared once, kept in members, and reset through
 * statement(). Whether CardImage exists is checked once and cached in m_pictureTable; putPicture
 * sets the cache to true when it creates the table.
 */
#include "SyncTables.h"

#include "CardGroups.h"
#include "CardImage.h"
#include "CardTable.h"
#include "Connection.h"
#include "StoreStatement.h"
#include "TeamCardTable.h"

#include <QCryptographicHash>
#include <QHash>

namespace carddav {

namespace {

using dataset::StoreStatement;
namespace column = cardfile::column;

// The card columns in a select statement, after the key.
QString cardColumnsSql()
{
    // cardOf and bindCard address these columns by position from a starting index. The order of
    // the names must therefore match the column indexes.
    return cardfile::cardColumnNames().join(QStringLiteral(", "));
}

// first is the statement column of the first card value (1 when ID precedes). A NULL column leaves
// its value as an empty optional.
cardfile::Card cardOf(const StoreStatement &row, int first)
{
    cardfile::Card card(column::Count);
    for (int c = 0; c < column::Count; ++c)
        if (!row.isNull(first + c))
            card[std::size_t(c)] = row.text(first + c);
    return card;
}

// An empty optional is bound as NULL, so a card read by cardOf and written back keeps its NULLs.
void bindCard(StoreStatement &statement, const cardfile::Card &card, int first)
{
    for (int c = 0; c < column::Count; ++c) {
        const std::optional<QString> &value = card[std::size_t(c)];
        if (value)
            statement.bindText(first + c, *value);
        else
            statement.bindNull(first + c);
    }
}

// An empty string is stored as NULL, so an empty token, tag, href, ETag or hash leaves the column
// NULL.
void bindOptional(StoreStatement &statement, int index, const QString &text)
{
    if (text.isEmpty())
        statement.bindNull(index);
    else
        statement.bindText(index, text);
}

QString stampOf(const StoreStatement &row, int first)
{
    // Reads Stored and length(Picture) from columns first and first+1. A stored time S and a
    // 2048-byte picture give "S|2048", so a new store time or size changes the stamp and therefore
    // the card's hash.
    return row.text(first) + QLatin1Char('|') + QString::number(row.integer(first + 1));
}

} // namespace

QString cardHash(const cardfile::Card &card, const QString &pictureStamp, const QStringList &groups)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Only the columns before Del are hashed, so marking a card deleted does not change its hash.
    for (int c = 0; c < column::Del; ++c) {
        hash.addData(card[std::size_t(c)].value_or(QString()).toUtf8());
        // The separator after each value keeps ("ab","c") and ("a","bc") from hashing alike.
        hash.addData(QByteArrayView("\x1f", 1));
    }
    hash.addData(pictureStamp.toUtf8());
    // Groups are case-folded and sorted, so membership order and case never change the hash.
    QStringList sorted;
    for (const QString &group : groups)
        sorted.append(group.toCaseFolded());
    sorted.sort();
    // This separator keeps the picture stamp apart from the group list.
    hash.addData(QByteArrayView("\x1e", 1));
    hash.addData(sorted.join(QChar(0x1f)).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

SyncTables::SyncTables(dataset::Connection &store) : m_store(store) {}

SyncTables::~SyncTables() = default;

StoreStatement &SyncTables::statement(std::unique_ptr<StoreStatement> &kept, const QString &sql)
{
    // The SQL is used only the first time; later calls reset the kept statement for rebinding.
    // Each member must therefore always be used with the same SQL.
    if (!kept)
        kept = std::make_unique<StoreStatement>(m_store, sql);
    else
        kept->reset();
    return *kept;
}

void SyncTables::make()
{
    // IF NOT EXISTS lets this run on every open. CardSync has no key; rows are found through the
    // ID and Href indexes.
    const QString tables[] = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS CardSync (ID bigint, UID text, Href text, "
                       "ETag text, Hash text)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS CardSyncByID ON CardSync (ID)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS CardSyncByHref ON CardSync (Href)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS CardSyncVCard (ID bigint PRIMARY KEY, "
                       "VCard text NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS CardSyncBook (Book text NOT NULL, Token text, "
                       "CTag text, Paired bigint NOT NULL, LastSync text, Sent bigint, "
                       "Received bigint, Deleted bigint, Conflicts bigint)"),
    };
    for (const QString &table : tables) {
        StoreStatement make(m_store, table);
        make.step();
    }
}

std::optional<BookState> SyncTables::book()
{
    StoreStatement read(m_store, QStringLiteral("SELECT Book, Token, CTag, Paired, LastSync, Sent, "
                                                "Received, Deleted, Conflicts FROM CardSyncBook"));
    // Only the first row is read; putBook keeps at most one.
    if (!read.step())
        return std::nullopt;
    BookState state;
    state.book = read.text(0);
    state.token = read.text(1);
    state.ctag = read.text(2);
    state.paired = read.integer(3) != 0;
    // A NULL or unparsable LastSync gives an invalid QDateTime.
    state.lastSync = QDateTime::fromString(read.text(4), Qt::ISODate);
    state.sent = int(read.integer(5));
    state.received = int(read.integer(6));
    state.deleted = int(read.integer(7));
    state.conflicts = int(read.integer(8));
    return state;
}

void SyncTables::putBook(const BookState &state)
{
    // Clearing first keeps the table to a single row.
    StoreStatement clear(m_store, QStringLiteral("DELETE FROM CardSyncBook"));
    clear.step();
    StoreStatement put(m_store,
                       QStringLiteral("INSERT INTO CardSyncBook (Book, Token, CTag, Paired, "
                                      "LastSync, Sent, Received, Deleted, Conflicts) VALUES (?, ?, "
                                      "?, ?, ?, ?, ?, ?, ?)"));
    put.bindText(1, state.book);
    bindOptional(put, 2, state.token);
    bindOptional(put, 3, state.ctag);
    put.bind(4, state.paired ? 1 : 0);
    // Stored as UTC ISO text; an invalid time becomes NULL, which book() reads back as invalid.
    bindOptional(put, 5,
                 state.lastSync.isValid() ? state.lastSync.toUTC().toString(Qt::ISODate)
                                          : QString());
    put.bind(6, state.sent);
    put.bind(7, state.received);
    put.bind(8, state.deleted);
    put.bind(9, state.conflicts);
    put.step();
}

void SyncTables::forgetBook()
{
    // Rows without a card or a UID (server cards left on the server) go. The others keep ID and
    // UID, dropping only what belonged to the old book, together with the stored vCards and the
    // book row.
    const QString statements[] = {
        QStringLiteral("DELETE FROM CardSync WHERE ID IS NULL OR UID IS NULL"),
        QStringLiteral("UPDATE CardSync SET Href = NULL, ETag = NULL, Hash = NULL"),
        QStringLiteral("DELETE FROM CardSyncVCard"),
        QStringLiteral("DELETE FROM CardSyncBook"),
    };
    for (const QString &sql : statements) {
        StoreStatement statement(m_store, sql);
        statement.step();
    }
}

std::vector<Pairing> SyncTables::pairings()
{
    std::vector<Pairing> rows;
    StoreStatement read(m_store, QStringLiteral("SELECT ID, UID, Href, ETag, Hash FROM CardSync"));
    read.forEachRow([&] {
        // A NULL ID reads as 0, the Pairing value for a server card with no local card.
        rows.push_back({read.isNull(0) ? 0 : read.integer(0), read.text(1), read.text(2),
                        read.text(3), read.text(4)});
    });
    return rows;
}

void SyncTables::removePairing(const Pairing &pairing)
{
    // Both deletes can run, and they may remove two different rows: the card's old row and another
    // row holding the same href.
    if (pairing.id != 0) {
        StoreStatement &remove =
            statement(m_removeById, QStringLiteral("DELETE FROM CardSync WHERE ID = ?"));
        remove.bind(1, pairing.id);
        remove.step();
    }
    if (!pairing.href.isEmpty()) {
        StoreStatement &remove =
            statement(m_removeByHref, QStringLiteral("DELETE FROM CardSync WHERE Href = ?"));
        remove.bindText(1, pairing.href);
        remove.step();
    }
}

void SyncTables::putPairing(const Pairing &pairing)
{
    // Removing by ID and by Href first keeps at most one row per card and per resource.
    removePairing(pairing);
    StoreStatement &put =
        statement(m_putPairing, QStringLiteral("INSERT INTO CardSync (ID, UID, Href, ETag, Hash) "
                                               "VALUES (?, ?, ?, ?, ?)"));
    // ID 0 is written as NULL, the form pairings() reads back as 0.
    if (pairing.id != 0)
        put.bind(1, pairing.id);
    else
        put.bindNull(1);
    bindOptional(put, 2, pairing.uid);
    bindOptional(put, 3, pairing.href);
    bindOptional(put, 4, pairing.etag);
    bindOptional(put, 5, pairing.hash);
    put.step();
}

QByteArray SyncTables::vcard(long long id)
{
    StoreStatement read(m_store, QStringLiteral("SELECT VCard FROM CardSyncVCard WHERE ID = ?"));
    read.bind(1, id);
    if (!read.step())
        return QByteArray();
    // The vCard is returned as the stored UTF-8 bytes; an empty array means none is stored.
    const std::string_view text = read.utf8(0);
    return QByteArray(text.data(), qsizetype(text.size()));
}

void SyncTables::putVCard(long long id, const QByteArray &vcard)
{
    StoreStatement &remove =
        statement(m_removeVCard, QStringLiteral("DELETE FROM CardSyncVCard WHERE ID = ?"));
    remove.bind(1, id);
    remove.step();
    // An empty vCard only removes the stored one.
    if (vcard.isEmpty())
        return;
    StoreStatement &put = statement(
        m_putVCard, QStringLiteral("INSERT INTO CardSyncVCard (ID, VCard) VALUES (?, ?)"));
    put.bind(1, id);
    put.bindText(2, std::string_view(vcard.constData(), std::size_t(vcard.size())));
    put.step();
}

bool SyncTables::hasPictureTable()
{
    // Checked once per SyncTables; on a server, to_regclass looks up the lower-case name because
    // PostgreSQL folds unquoted identifiers to lower case.
    if (!m_pictureTable) {
        StoreStatement table(
            m_store, m_store.isServer()
                         ? QStringLiteral("SELECT 1 WHERE to_regclass('cardimage') IS NOT NULL")
                         : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                          "name = 'CardImage'"));
        m_pictureTable = table.step();
    }
    return *m_pictureTable;
}

void SyncTables::forEachCard(const std::function<void(const LocalCard &)> &card)
{
    // Stamps and groups are loaded once into hashes instead of one query per card.
    QHash<long long, QString> stamps;
    if (hasPictureTable()) {
        StoreStatement read(m_store,
                            QStringLiteral("SELECT ID, Stored, length(Picture) FROM CardImage"));
        read.forEachRow([&] { stamps.insert(read.integer(0), stampOf(read, 1)); });
    }
    QHash<long long, QStringList> groups;
    if (cardfile::hasCardGroupTable(m_store)) {
        StoreStatement read(m_store,
                            QStringLiteral("SELECT ID, Name FROM CardGroup WHERE ID IS NOT NULL"));
        read.forEachRow([&] { groups[read.integer(0)].append(read.text(1)); });
    }
    StoreStatement read(
        m_store, QStringLiteral("SELECT ID, %1 FROM Dept ORDER BY ID").arg(cardColumnsSql()));
    // Read whole first: a server streams the rows on the connection that the
    // caller's statements need.
    std::vector<LocalCard> cards;
    read.forEachRow([&] {
        LocalCard local;
        local.id = read.integer(0);
        local.card = cardOf(read, 1);
        // A card is live only when its Del value equals store::liveFlag; NULL counts as not live.
        local.live = local.card[column::Del] == store::liveFlag;
        local.groups = groups.value(local.id);
        local.hash = cardHash(local.card, stamps.value(local.id), local.groups);
        cards.push_back(std::move(local));
    });
    // Callbacks run only after the read has finished, so they may run statements of their own.
    for (const LocalCard &local : cards)
        card(local);
}

std::optional<LocalCard> SyncTables::card(long long id)
{
    StoreStatement read(
        m_store, QStringLiteral("SELECT ID, %1 FROM Dept WHERE ID = ?").arg(cardColumnsSql()));
    read.bind(1, id);
    if (!read.step())
        return std::nullopt;
    // Builds the same LocalCard as forEachCard, but through per-card queries.
    LocalCard local;
    local.id = id;
    local.card = cardOf(read, 1);
    local.live = local.card[column::Del] == store::liveFlag;
    local.groups = groupsOf(id);
    local.hash = cardHash(local.card, pictureStamp(id), local.groups);
    return local;
}

QString SyncTables::pictureStamp(long long id)
{
    if (!hasPictureTable())
        return QString();
    StoreStatement read(
        m_store, QStringLiteral("SELECT Stored, length(Picture) FROM CardImage WHERE ID = ?"));
    read.bind(1, id);
    // Empty when there is no table or no row, matching stamps.value() in forEachCard, so both
    // paths give one card the same hash.
    return read.step() ? stampOf(read, 0) : QString();
}

QByteArray SyncTables::picture(long long id)
{
    if (!hasPictureTable())
        return QByteArray();
    StoreStatement read(m_store, QStringLiteral("SELECT Picture FROM CardImage WHERE ID = ?"));
    read.bind(1, id);
    return read.step() ? read.blob(0) : QByteArray();
}

QString SyncTables::hashOf(long long id)
{
    const std::optional<LocalCard> local = card(id);
    // Empty when the card no longer exists.
    return local ? local->hash : QString();
}

void SyncTables::updateCard(long long id, const cardfile::Card &card)
{
    QStringList sets;
    for (const QString &name : cardfile::cardColumnNames())
        sets.append(name + QStringLiteral(" = ?"));
    StoreStatement update(
        m_store,
        QStringLiteral("UPDATE Dept SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", "))));
    // Writes every card column, Del included; the ID is bound after the card's column::Count
    // values, at column::Count + 1.
    bindCard(update, card, 1);
    update.bind(column::Count + 1, id);
    update.step();
}

long long SyncTables::addCard(const cardfile::Card &card)
{
    QString insert = QString::fromUtf8(cardfile::insertStatement(cardfile::cardColumnNames()));
    // RETURNING ID yields the new key as the single result column after the step.
    StoreStatement add(m_store, insert + QStringLiteral(" RETURNING ID"));
    bindCard(add, card, 1);
    add.step();
    return add.integer(0);
}

void SyncTables::putPicture(long long id, const QByteArray &jpeg)
{
    // The table is made on first need, by the routine for the connection kind, and the cache is
    // updated so later calls do not check again.
    if (!hasPictureTable()) {
        if (dataset::PgConnection *server = m_store.server())
            store::makeCardImageTable(*server);
        else
            cardfile::makeCardImageTable(m_store.handle());
        m_pictureTable = true;
    }
    // Upserts by ID. Stored is set to the current UTC time, so the card's stamp and hash change
    // even if the bytes are the same.
    StoreStatement put(m_store, QStringLiteral("INSERT INTO CardImage (ID, Picture, Stored) "
                                               "VALUES (?, ?, ?) ON CONFLICT (ID) DO UPDATE SET "
                                               "Picture = excluded.Picture, Stored = "
                                               "excluded.Stored"));
    put.bind(1, id);
    put.bindBlob(2, jpeg);
    put.bindText(3, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    put.step();
}

QStringList SyncTables::groupsOf(long long id)
{
    QStringList groups;
    if (!cardfile::hasCardGroupTable(m_store))
        return groups;
    StoreStatement read(m_store, QStringLiteral("SELECT Name FROM CardGroup WHERE ID = ?"));
    read.bind(1, id);
    while (read.step())
        groups.append(read.text(0));
    return groups;
}

void SyncTables::setGroups(long long id, const QStringList &groups)
{
    const QStringList current = groupsOf(id);
    for (const QString &name : current) {
        // Names are compared case-insensitively: a card in "Friends" asked to be in "friends"
        // keeps its membership unchanged.
        if (groups.contains(name, Qt::CaseInsensitive))
            continue;
        StoreStatement leave(m_store,
                             QStringLiteral("DELETE FROM CardGroup WHERE ID = ? AND Name = ?"));
        leave.bind(1, id);
        leave.bindText(2, name);
        leave.step();
    }
    std::vector<std::pair<long long, QString>> joined;
    for (const QString &name : groups)
        if (!current.contains(name, Qt::CaseInsensitive))
            joined.emplace_back(id, name);
    // The group table is made only when there is a membership to add.
    if (joined.empty())
        return;
    cardfile::makeCardGroupTable(m_store);
    // Each new name is replaced by ensureGroup's result before the memberships are written.
    for (auto &[card, name] : joined)
        name = cardfile::ensureGroup(m_store, name);
    cardfile::addMemberships(m_store, joined);
}

void SyncTables::markDeleted(long long id)
{
    // Only the Del mark changes; the row and its values stay.
    StoreStatement mark(m_store, QStringLiteral("UPDATE Dept SET Del = ? WHERE ID = ?"));
    mark.bindText(1, store::deletedFlag);
    mark.bind(2, id);
    mark.step();
}

} // namespace carddav
