#pragma once

#include "Progress.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace carddav {

// Which way the cards go at the first sync of a card file with an address
// book; later syncs send and bring every change.
enum class FirstSync
{
    // Not chosen: a first sync stops with DavError FirstSyncUnchosen.
    Unchosen,
    // This file's cards go to the server; the server's other cards stay
    // there until they change.
    Upload,
    // The server's cards come here; this file's other cards stay here until
    // they change.
    Download,
    Both
};

// The address book to sync with and the login.
struct SyncAccount
{
    QUrl book;
    QString user;
    QString password;
    int timeoutMs = 30000;
};

// Changed on both sides: the server's version became card, and the version
// this file had is kept as the deleted card keptCopy (restorable).
struct SyncConflict
{
    long long card = 0;
    long long keptCopy = 0;
    QString name;
};

struct SyncReport
{
    // Cards written to the server; cards added or changed here.
    int sent = 0;
    int received = 0;
    // Cards marked deleted here because the server's were removed; cards
    // removed on the server because they were deleted here.
    int deletedHere = 0;
    int deletedThere = 0;
    std::vector<SyncConflict> conflicts;
    // The server's changes were found by a full listing: it has no sync
    // token, or refused the one kept.
    bool fullListing = false;
    QDateTime finished;
};

// What the card file keeps of its last sync.
struct LastSync
{
    QString book;
    // Invalid while no sync with the book has completed.
    QDateTime finished;
    int sent = 0;
    int received = 0;
    int deleted = 0;
    int conflicts = 0;
};

// Syncs the cards of the card file (or team store) at cardFilePath with an
// address book, both ways, on the calling thread.
//
// The server's changes come first: through RFC 6578's sync-collection with
// the token kept from the last sync, else (no token, or the server refuses
// it) through the collection's getctag and a listing of every ETag. A card
// changed only on the server is written here; one removed there is marked
// deleted here, never removed. Then this file's changes go out: new cards
// with If-None-Match: *, changed ones with If-Match and the ETag kept, and
// cards deleted here are deleted there. A card changed on both sides (a 412
// on writing, or a server change to a card changed here) is a conflict: the
// server's version becomes the card and this file's is kept beside it as a
// deleted card. A card sent keeps every line of the server's vCard it has no
// field for (see changedVCard).
//
// The first sync with an address book pairs cards found on both sides by
// their vCard UID, else by the duplicate rules (duplicateKeys), and moves the
// others as first says; a card found on both sides takes the server's
// version (Download), this file's (Upload), or the server's with this file's
// values where the server has none, a differing value of this file's making
// a conflict (Both).
//
// Each write here is recorded with its pairing in one transaction, each
// write to the server as soon as it is answered: a sync that fails or is
// cancelled (progress answering false: cardfile::Cancelled) keeps what it
// did paired, and the next sync goes on from there without doubling a card.
// Throws DavError, and the card file's errors (dataset::DataSetError,
// cardfile::Error).
SyncReport syncCards(const QString &cardFilePath, const SyncAccount &account, FirstSync first,
                     const cardfile::Progress &progress = cardfile::Progress());

// The card file's last sync; none when it never synced.
std::optional<LastSync> lastSync(const QString &cardFilePath);

} // namespace carddav
