#pragma once

#include "Card.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dataset {
class Connection;
class StoreStatement;
} // namespace dataset

namespace carddav {

// How a card stands with its resource on the server, one row of table
// CardSync. A card's row keeps its vCard UID for good; Href, ETag and Hash
// belong to the address book last synced with.
struct Pairing
{
    // The card; 0 for a server's card left on the server (a first sync that
    // only sent, a vCard that is no card).
    long long id = 0;
    QString uid;
    // The resource's path, percent-decoded; empty while the card is not on
    // the server.
    QString href;
    // The server's ETag of the resource; empty while a write's outcome is
    // unknown (sent, no answer recorded).
    QString etag;
    // cardHash() of the card when it last matched the server's version.
    QString hash;
};

// The address book a card file syncs with and how its last sync went: one
// row of table CardSyncBook.
struct BookState
{
    QString book;
    // RFC 6578's sync token and the collection's getctag, as of the last
    // listing.
    QString token;
    QString ctag;
    // The first sync with this book has completed.
    bool paired = false;
    QDateTime lastSync;
    int sent = 0;
    int received = 0;
    int deleted = 0;
    int conflicts = 0;
};

// A card as the sync reads it: its values, whether it is listed, and the
// hash of what it sends to the server.
struct LocalCard
{
    long long id = 0;
    cardfile::Card card;
    // Its groups, by name.
    QStringList groups;
    bool live = false;
    QString hash;
};

// The hash of what a card sends: its fourteen values (NULL as empty), its
// picture's stamp (when it was stored, and its size) and its groups.
QString cardHash(const cardfile::Card &card, const QString &pictureStamp,
                 const QStringList &groups);

// The sync's side tables on a card file or a team store, open on the
// connection, and the card writes of a sync. Every call runs in the
// caller's transaction, if any, and throws dataset::DataSetError.
//
// CardSync: ID, UID, Href, ETag, Hash (see Pairing).
// CardSyncVCard: ID, VCard: each card's vCard as the server last gave or
// took it, whose lines the card has no field for are written back unchanged.
// CardSyncBook: Book, Token, CTag, Paired, LastSync, Sent, Received,
// Deleted, Conflicts (see BookState).
class SyncTables
{
public:
    explicit SyncTables(dataset::Connection &store);
    ~SyncTables();

    // Makes the tables missing.
    void make();

    std::optional<BookState> book();
    void putBook(const BookState &state);
    // The pairings of another address book end: every card keeps its UID.
    void forgetBook();

    std::vector<Pairing> pairings();
    // Replaces the row of the card (by ID) or, for a server's card left
    // there, of its resource (by Href).
    void putPairing(const Pairing &pairing);
    void removePairing(const Pairing &pairing);

    QByteArray vcard(long long id);
    void putVCard(long long id, const QByteArray &vcard);

    // Every card in key order with its hash.
    void forEachCard(const std::function<void(const LocalCard &)> &card);
    std::optional<LocalCard> card(long long id);
    // The card's picture; empty when it has none.
    QByteArray picture(long long id);

    // Writes the values and the deletion mark of a card; adds a card (key
    // returned). The picture, when not empty, replaces the card's.
    void updateCard(long long id, const cardfile::Card &card);
    long long addCard(const cardfile::Card &card);
    void putPicture(long long id, const QByteArray &jpeg);
    void markDeleted(long long id);
    // Puts the card in exactly these groups (made when missing); its other
    // memberships go.
    void setGroups(long long id, const QStringList &groups);
    // The hash of the card as it stands now.
    QString hashOf(long long id);

private:
    // A statement made once and run again for each card.
    dataset::StoreStatement &statement(std::unique_ptr<dataset::StoreStatement> &kept,
                                       const QString &sql);
    bool hasPictureTable();
    QStringList groupsOf(long long id);
    QString pictureStamp(long long id);

    dataset::Connection &m_store;
    std::optional<bool> m_pictureTable;
    std::unique_ptr<dataset::StoreStatement> m_removeById;
    std::unique_ptr<dataset::StoreStatement> m_removeByHref;
    std::unique_ptr<dataset::StoreStatement> m_putPairing;
    std::unique_ptr<dataset::StoreStatement> m_removeVCard;
    std::unique_ptr<dataset::StoreStatement> m_putVCard;
};

} // namespace carddav
