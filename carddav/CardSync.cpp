/*
 * Synchronises one card file with one CardDAV address book in both directions. Sync opens the file
 * and records or resets the book's state in SyncTables. It then lists the server's changes, as an
 * RFC 6578 report from the stored token or as a full PROPFIND, fetches changed cards in multigets
 * and applies them here. Next it plans this file's own changes and sends them as conditional PUTs
 * and DELETEs, reading back cards whose outcome was unknown or refused with 412. Pairings of card
 * id, UID, href, ETag and hash tie each local card to its server resource between syncs. Local
 * writes are grouped by Batch into transactions.
 */
#include "CardSync.h"

#include "CardTable.h"
#include "CardVCard.h"
#include "Connection.h"
#include "DavClient.h"
#include "DavError.h"
#include "DavXml.h"
#include "Duplicates.h"
#include "Merge.h"
#include "OpenCardFile.h"
#include "StoreStatement.h"
#include "SyncTables.h"

#include <QHash>
#include <QUuid>
#include <map>
#include <set>

namespace carddav {

namespace {

namespace column = cardfile::column;

// Cards asked for in one addressbook-multiget.
constexpr int fetchBatch = 100;
// Writes to the server under way at once.
constexpr int parallelWrites = 6;
// Writes recorded here in one transaction: short enough that the program
// saving a card meanwhile waits only a moment.
constexpr int recordBatch = 1000;

// Qualified property names built with DavXml. The resources that readMultistatus returns are
// searched by these names. getctag sits in the CalendarServer namespace; the others sit in the DAV
// and CardDAV namespaces.
const QString getetag = dav::name(dav::ns, QStringLiteral("getetag"));
const QString getctag = dav::name(dav::calendarServerNs, QStringLiteral("getctag"));
const QString syncToken = dav::name(dav::ns, QStringLiteral("sync-token"));
const QString resourceType = dav::name(dav::ns, QStringLiteral("resourcetype"));
const QString collectionType = dav::name(dav::ns, QStringLiteral("collection"));
const QString addressData = dav::name(dav::carddavNs, QStringLiteral("address-data"));

// Request bodies: XML for PROPFIND and REPORT, vCard for PUT.
const QByteArray xmlType = QByteArrayLiteral("application/xml; charset=utf-8");
const QByteArray vcardType = QByteArrayLiteral("text/vcard; charset=utf-8");

// What the server's listing says changed.
struct Listing
{
    // Each changed card (every card, for a full listing) by resourceKey():
    // its address and ETag.
    std::map<QString, std::pair<QUrl, QString>> changed;
    // Keys the server reports removed. syncCollection moves a key between this set and changed as
    // later pages arrive, so the last report about a key wins.
    std::set<QString> removed;
    // Set only by fullListing after its per-card listing. It stays false when the ctag was
    // unchanged and nothing was listed. bringChanges then treats a paired card missing from
    // changed as removed.
    bool full = false;
    // The sync token to store for the next sync; empty when the server gave none.
    QString token;
    QString ctag;
};

// A write to the server and what it is for.
struct Write
{
    enum class Kind
    {
        Add,
        Change,
        Remove
    };
    Kind kind;
    // The pairing as it should be after the write. Its etag goes into If-Match, and its hash is
    // the local card's current hash.
    Pairing pairing;
    QUrl url;
    QByteArray vcard;
    // The card's name, for error messages; empty for removals.
    QString name;
};

// The card's name field, or empty when it has none. It is used in conflict entries and refusal
// messages.
QString quotedName(const cardfile::Card &card)
{
    return card[column::Name].value_or(QString());
}

// Compares each column from 0 up to but not including Del, so the deletion flag is ignored. A
// missing value counts as empty, so a null and "" compare equal.
bool sameValues(const cardfile::Card &a, const cardfile::Card &b)
{
    for (int c = 0; c < column::Del; ++c)
        if (a[std::size_t(c)].value_or(QString()) != b[std::size_t(c)].value_or(QString()))
            return false;
    return true;
}

// Takes the card by value and returns it with Del set to the live flag. A card from the server is
// therefore stored undeleted, whatever its flag said.
cardfile::Card live(cardfile::Card card)
{
    card[column::Del] = store::liveFlag;
    return card;
}

// Local writes in transactions of recordBatch writes each, from begin() to
// commit().
class Batch
{
public:
    explicit Batch(dataset::Connection &store) : m_store(store) {}
    // Opens a transaction only if none is open, so repeated begin() calls share one.
    void begin()
    {
        if (!m_transaction)
            m_transaction.emplace(m_store);
    }
    // One write done.
    void done()
    {
        // Counts writes; at the recordBatch-th write (1000) it commits and opens a new
        // transaction. With no transaction open it commits nothing.
        if (++m_writes < recordBatch || !m_transaction)
            return;
        commit();
        begin();
    }
    // Commits the open transaction if there is one, then resets the counter either way.
    void commit()
    {
        if (m_transaction)
            m_transaction->commit();
        m_transaction.reset();
        m_writes = 0;
    }
    // Keeps what was recorded when a step fails; a store failing too is the
    // lesser news.
    void keep() noexcept
    {
        try {
            commit();
        } catch (...) {
            m_transaction.reset();
        }
    }

private:
    dataset::Connection &m_store;
    std::optional<dataset::StoreTransaction> m_transaction;
    int m_writes = 0;
};

// One sync of one card file with one address book. syncCards builds it, runs it once and drops it.
class Sync
{
public:
    // The client's cancel callback calls goOn, so a progress callback returning false also stops
    // requests in flight. The book URL gets a trailing slash so that resolved() places card names
    // inside the collection and the book's own key matches what the server reports for it.
    Sync(const QString &path, const SyncAccount &account, FirstSync first,
         const cardfile::Progress &progress)
        : m_path(path), m_account(account), m_mode(first), m_progress(progress),
          m_client(
              account.user, account.password, [this] { return !goOn(); }, account.timeoutMs),
          m_tables(m_store), m_batch(m_store)
    {
        if (!m_account.book.path().endsWith(QLatin1Char('/')))
            m_account.book.setPath(m_account.book.path() + QLatin1Char('/'));
        m_bookKey = resourceKey(m_account.book);
        m_bookName = m_account.book.toString();
    }

    // Opens the card table read-write, then runs the sync inside usingCardFile. Any exception
    // first commits what the batch recorded, so the next sync starts from those writes instead of
    // repeating them.
    SyncReport run()
    {
        cardfile::openCardTable(m_store, m_path, cardfile::Access::ReadWrite);
        return cardfile::usingCardFile(m_store, m_path, [this] {
            try {
                return runOpen();
            } catch (...) {
                m_batch.keep();
                throw;
            }
        });
    }

private:
    // Without a progress callback the sync is never cancelled. Otherwise the callback receives the
    // done and total counts and returns whether to go on.
    bool goOn() { return !m_progress || m_progress(m_done, m_total); }
    void stopIfCancelled()
    {
        if (!goOn())
            throw cardfile::Cancelled();
    }

    SyncReport runOpen()
    {
        {
            // Creates the sync tables if needed and loads the book state in one transaction. A
            // stored state for a different book is forgotten and a fresh state is written, so
            // pairings from another address book are not reused.
            dataset::StoreTransaction transaction(m_store);
            m_tables.make();
            const std::optional<BookState> state = m_tables.book();
            if (state && state->book == m_bookName) {
                m_state = *state;
            } else {
                if (state)
                    m_tables.forgetBook();
                m_state.book = m_bookName;
                m_tables.putBook(m_state);
            }
            transaction.commit();
        }
        // paired is set only at the end of a completed run, so a broken-off first sync is still a
        // first sync next time.
        m_first = !m_state.paired;
        // A first sync without a chosen direction throws before any request, so the caller can ask
        // the user and run again.
        if (m_first && m_mode == FirstSync::Unchosen)
            throw DavError(DavError::Kind::FirstSyncUnchosen,
                           QStringLiteral("这是这个名片文件和通讯录 %1 的第一次同步，"
                                          "请选择名片的去向：上传、下载或两者。")
                               .arg(m_account.book.toDisplayString()));
        stopIfCancelled();
        // The server's changes come in before local ones go out. sendChanges then plans from
        // pairings already updated, and cards changed on both sides are resolved before sending.
        const Listing listing = list();
        m_report.fullListing = listing.full;
        bringChanges(listing);
        stopIfCancelled();
        const bool wrote = sendChanges();

        m_report.finished = QDateTime::currentDateTimeUtc();
        // If this sync wrote, the stored token moves past its own writes only when nothing else
        // changed on the server meanwhile.
        m_state.token = wrote ? ownChangesOnly(listing.token) : listing.token;
        m_state.ctag = listing.ctag;
        m_state.paired = true;
        m_state.lastSync = m_report.finished;
        m_state.sent = m_report.sent;
        m_state.received = m_report.received;
        m_state.deleted = m_report.deletedHere + m_report.deletedThere;
        m_state.conflicts = int(m_report.conflicts.size());
        dataset::StoreTransaction transaction(m_store);
        m_tables.putBook(m_state);
        transaction.commit();
        return m_report;
    }

    // The server's changes since the last sync.
    Listing list()
    {
        // Incremental listing is tried only after a completed sync that stored a token. If the
        // report is refused or unusable, a full listing follows.
        if (!m_first && !m_state.token.isEmpty())
            if (std::optional<Listing> changes = syncCollection(m_state.token))
                return *changes;
        return fullListing();
    }

    DavError refused(int status, const QString &what) const
    {
        return DavError(DavError::Kind::Refused, QStringLiteral("服务器 %1 拒绝了%2（HTTP %3）。")
                                                     .arg(m_account.book.host(), what)
                                                     .arg(status));
    }

    // RFC 6578's changes since token; none when the server has no such
    // report or refuses the token (403 valid-sync-token, 507 and the like).
    std::optional<Listing> syncCollection(const QString &token)
    {
        // Loops over pages. A 507 on the book's own entry means the server truncated the answer,
        // so the next request resumes from the newer token.
        Listing listing;
        QString current = token;
        for (;;) {
            const DavResponse response =
                m_client.send({"REPORT",
                               m_account.book,
                               syncCollectionBody(current),
                               {{"Depth", "0"}, {"Content-Type", xmlType}}});
            // Any status other than 207 abandons the report and falls back to a full listing.
            if (response.status != 207)
                return std::nullopt;
            const Multistatus answer = readMultistatus(response.body, m_account.book);
            bool truncated = false;
            for (const DavResource &resource : answer.resources) {
                const QString key = resourceKey(resource.url);
                // The collection's own entry only carries the truncation status; it is not a card.
                if (key == m_bookKey) {
                    truncated = resource.status == 507;
                    continue;
                }
                // 404 marks a removal; any other entry with an ETag marks a change. An entry with
                // neither is ignored.
                if (resource.status == 404) {
                    listing.changed.erase(key);
                    listing.removed.insert(key);
                } else if (const DavProperty *etag = resource.found(getetag)) {
                    listing.removed.erase(key);
                    listing.changed[key] = {resource.url, etag->text.trimmed()};
                }
            }
            // An answer without a token cannot be continued or stored, so the whole report is
            // abandoned.
            if (answer.syncToken.isEmpty())
                return std::nullopt;
            current = answer.syncToken;
            if (!truncated)
                break;
        }
        listing.token = current;
        return listing;
    }

    // Every card's ETag, unless the collection's getctag says nothing
    // changed; the sync token and getctag for next time.
    Listing fullListing()
    {
        Listing listing;
        // Depth 0 asks only about the collection, for its ctag and sync token. A status below 400
        // other than 207 goes on without them.
        const DavResponse state = m_client.send({"PROPFIND",
                                                 m_account.book,
                                                 propfindBody({getctag, syncToken}),
                                                 {{"Depth", "0"}, {"Content-Type", xmlType}}});
        if (state.status == 207) {
            const Multistatus answer = readMultistatus(state.body, m_account.book);
            if (!answer.resources.empty()) {
                if (const DavProperty *ctag = answer.resources.front().found(getctag))
                    listing.ctag = ctag->text.trimmed();
                if (const DavProperty *token = answer.resources.front().found(syncToken))
                    listing.token = token->text.trimmed();
            }
        } else if (state.status == 404) {
            throw DavError(
                DavError::Kind::NoAddressBook,
                QStringLiteral("服务器上没有通讯录 %1。").arg(m_account.book.toDisplayString()));
        } else if (state.status >= 400) {
            throw refused(state.status, QStringLiteral("读取通讯录"));
        }
        // After a completed sync, an unchanged non-empty ctag means nothing changed. The listing
        // returns with full false and nothing in it, skipping the per-card PROPFIND.
        if (!m_first && !listing.ctag.isEmpty() && listing.ctag == m_state.ctag)
            return listing;
        const DavResponse all = m_client.send({"PROPFIND",
                                               m_account.book,
                                               propfindBody({getetag, resourceType}),
                                               {{"Depth", "1"}, {"Content-Type", xmlType}}});
        if (all.status != 207)
            throw refused(all.status, QStringLiteral("列出通讯录里的名片"));
        // The book's own entry and any sub-collection are skipped. A resource without getetag is
        // skipped too, so it counts as absent.
        for (const DavResource &resource : readMultistatus(all.body, m_account.book).resources) {
            const QString key = resourceKey(resource.url);
            const DavProperty *type = resource.found(resourceType);
            if (key == m_bookKey || (type && type->children.contains(collectionType)))
                continue;
            if (const DavProperty *etag = resource.found(getetag))
                listing.changed[key] = {resource.url, etag->text.trimmed()};
        }
        listing.full = true;
        return listing;
    }

    // Fetches the cards at these addresses in multigets; got takes each
    // card's ETag and vCard, gone each card no longer there.
    void fetch(const std::vector<QUrl> &urls,
               const std::function<void(const QString &key, const QUrl &url, const QString &etag,
                                        const QByteArray &vcard)> &got,
               const std::function<void(const QString &key)> &gone)
    {
        // Requests go in groups of fetchBatch. For example, 250 addresses make requests of 100,
        // 100 and 50 cards, each after a cancellation check.
        for (std::size_t start = 0; start < urls.size(); start += fetchBatch) {
            stopIfCancelled();
            QStringList paths;
            std::set<QString> asked;
            for (std::size_t i = start; i < std::min(urls.size(), start + fetchBatch); ++i) {
                paths.append(urls[i].path(QUrl::FullyEncoded));
                asked.insert(resourceKey(urls[i]));
            }
            const DavResponse response =
                m_client.send({"REPORT",
                               m_account.book,
                               multigetBody(paths),
                               {{"Depth", "1"}, {"Content-Type", xmlType}}});
            if (response.status != 207)
                throw refused(response.status, QStringLiteral("读取名片"));
            const Multistatus answer = readMultistatus(response.body, m_account.book);
            m_batch.begin();
            for (const DavResource &resource : answer.resources) {
                const QString key = resourceKey(resource.url);
                // Only answers for keys that were asked for and not yet answered count; duplicates
                // and unasked resources are skipped.
                if (!asked.erase(key))
                    continue;
                const DavProperty *etag = resource.found(getetag);
                const DavProperty *data = resource.found(addressData);
                // A 404, a missing ETag or missing address data all count as gone.
                if (resource.status == 404 || !etag || !data)
                    gone(key);
                else
                    got(key, resource.url, etag->text.trimmed(), data->text.toUtf8());
                ++m_done;
            }
            // A card the answer left out is gone too.
            for (const QString &key : asked)
                gone(key);
            // Each group's local writes are committed before the next request, so a cancel or
            // failure keeps what already arrived.
            m_batch.commit();
        }
    }

    void loadPairings()
    {
        // Rebuilds both indexes from the stored pairings. Later phases call it again because
        // earlier phases rewrite pairings. An empty href or id 0 is left out of its index.
        m_byHref.clear();
        m_byId.clear();
        m_pairings = m_tables.pairings();
        for (std::size_t i = 0; i < m_pairings.size(); ++i) {
            if (!m_pairings[i].href.isEmpty())
                m_byHref.insert(m_pairings[i].href, i);
            if (m_pairings[i].id != 0)
                m_byId.insert(m_pairings[i].id, i);
        }
    }
    const Pairing *byHref(const QString &key) const
    {
        // The pointer refers into m_pairings and is valid only until the next loadPairings.
        const auto it = m_byHref.constFind(key);
        return it == m_byHref.constEnd() ? nullptr : &m_pairings[*it];
    }
    const Pairing *byId(long long id) const
    {
        const auto it = m_byId.constFind(id);
        return it == m_byId.constEnd() ? nullptr : &m_pairings[*it];
    }

    // The live cards not paired with this book, to pair at a first sync by
    // UID or by the duplicate rules.
    void loadUnpaired()
    {
        // Indexes each live card without an href for this book, by its stored UID if it has one
        // and by every duplicate key, for matchUnpaired.
        m_tables.forEachCard([this](const LocalCard &local) {
            const Pairing *pairing = byId(local.id);
            if (!local.live || (pairing && !pairing->href.isEmpty()))
                return;
            if (pairing && !pairing->uid.isEmpty())
                m_unpairedByUid.insert(pairing->uid, local.id);
            for (const std::string &key : cardfile::duplicateKeys(local.card))
                m_unpairedByKey.emplace(key, local.id);
        });
    }

    // Tries the UID first, then the duplicate keys in the order duplicateKeys gives them. m_taken
    // lets each local card match at most one server card. The id check at the top of the key loop
    // makes a UID match skip the keys.
    std::optional<LocalCard> matchUnpaired(const ServerCard &server)
    {
        std::optional<long long> id;
        if (!server.uid.isEmpty() && m_unpairedByUid.contains(server.uid) &&
            !m_taken.count(m_unpairedByUid.value(server.uid)))
            id = m_unpairedByUid.value(server.uid);
        for (const std::string &key : cardfile::duplicateKeys(server.card)) {
            if (id)
                break;
            const auto [from, to] = m_unpairedByKey.equal_range(key);
            for (auto it = from; it != to && !id; ++it)
                if (!m_taken.count(it->second))
                    id = it->second;
        }
        if (!id)
            return std::nullopt;
        m_taken.insert(*id);
        return m_tables.card(*id);
    }

    // Writes the server's version onto card id and pairs them.
    void apply(long long id, const ServerCard &server, const QString &key, const QString &etag,
               const QByteArray &vcard)
    {
        // The server's fields replace the local ones, marked live. The picture changes only when
        // the server sends a different one, so a server card without a photo leaves the local
        // picture in place. Groups are replaced by the server's categories.
        m_tables.updateCard(id, live(server.card));
        if (!server.jpeg.isEmpty() && server.jpeg != m_tables.picture(id))
            m_tables.putPicture(id, server.jpeg);
        m_tables.setGroups(id, server.categories);
        pair(id, server.uid, key, etag, vcard);
    }

    void pair(long long id, const QString &uid, const QString &key, const QString &etag,
              const QByteArray &vcard)
    {
        // Stores the vCard as served. The pairing's hash is taken after the update, so the card
        // counts as unchanged here until it is edited.
        m_tables.putVCard(id, vcard);
        m_tables.putPairing({id, uid, key, etag, m_tables.hashOf(id)});
        m_batch.done();
    }

    long long addCard(const ServerCard &server, const QString &key, const QString &etag,
                      const QByteArray &vcard)
    {
        const long long id = m_tables.addCard(live(server.card));
        if (!server.jpeg.isEmpty())
            m_tables.putPicture(id, server.jpeg);
        m_tables.setGroups(id, server.categories);
        // A server card without a UID gets a new one here, so pairings made by addCard always
        // carry a UID.
        pair(id, server.uid.isEmpty() ? newUid() : server.uid, key, etag, vcard);
        return id;
    }

    static QString newUid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // The card as this file had it, as a deleted card beside the one the
    // server's version becomes; both go into the report.
    void keepConflict(const LocalCard &local, const ServerCard &server, const QString &key,
                      const QString &etag, const QByteArray &vcard)
    {
        // The copy keeps the local fields, picture and groups but is marked deleted. The original
        // id then takes the server's version. The server wins, and the local edit survives as the
        // deleted copy named in the report.
        cardfile::Card copy = local.card;
        copy[column::Del] = store::deletedFlag;
        const long long copyId = m_tables.addCard(copy);
        const QByteArray picture = m_tables.picture(local.id);
        if (!picture.isEmpty())
            m_tables.putPicture(copyId, picture);
        m_tables.setGroups(copyId, local.groups);
        apply(local.id, server, key, etag, vcard);
        m_report.conflicts.push_back({local.id, copyId, quotedName(local.card)});
    }

    bool sameContent(const LocalCard &local, const ServerCard &server)
    {
        // True only for a live card whose fields and groups match. A server card without a picture
        // matches whatever picture is stored here.
        return local.live && sameValues(local.card, server.card) &&
               sameGroups(local.groups, server.categories) &&
               (server.jpeg.isEmpty() || server.jpeg == m_tables.picture(local.id));
    }

    // A first sync's pair of cards, as the user chose.
    void pairFirst(const LocalCard &local, const ServerCard &server, const QString &key,
                   const QString &etag, const QByteArray &vcard)
    {
        const QString uid = server.uid.isEmpty() ? newUid() : server.uid;
        // Download: the server's version wins. It counts as received only if the content differed.
        if (m_mode == FirstSync::Download) {
            const bool same = sameContent(local, server);
            apply(local.id, server, key, etag, vcard);
            m_report.received += same ? 0 : 1;
            return;
        }
        // Both: the server card (id 0) and the local card are merged. If any field differs, the
        // local version is kept as a deleted copy listed in the conflicts. The server's picture
        // fills in only where the card here has none, and its categories are added to the local
        // groups, ignoring case.
        if (m_mode == FirstSync::Both) {
            const cardfile::MergeResult merged =
                cardfile::mergeCards({{0, server.card}, {local.id, local.card}}, 0);
            if (!merged.differing.empty()) {
                cardfile::Card copy = local.card;
                copy[column::Del] = store::deletedFlag;
                m_report.conflicts.push_back(
                    {local.id, m_tables.addCard(copy), quotedName(local.card)});
            }
            if (!sameValues(merged.card, local.card))
                ++m_report.received;
            m_tables.updateCard(local.id, live(merged.card));
            if (!server.jpeg.isEmpty() && m_tables.picture(local.id).isEmpty())
                m_tables.putPicture(local.id, server.jpeg);
            QStringList groups = local.groups;
            for (const QString &category : server.categories)
                if (!groups.contains(category, Qt::CaseInsensitive))
                    groups.append(category);
            m_tables.setGroups(local.id, groups);
        }
        // This file's values go out in the sends that follow, where they
        // differ from the server's.
        m_tables.putVCard(local.id, vcard);
        // The empty hash differs from the card's own hash, so plannedWrites treats this card as
        // changed here. It sends it only if the vCard built from this file's values differs from
        // the one stored for it.
        m_tables.putPairing({local.id, uid, key, etag, QString()});
        m_batch.done();
    }

    // A card the server added or changed.
    void serverCard(const QString &key, const QString &etag, const QByteArray &vcard)
    {
        const Pairing *pairing = byHref(key);
        std::optional<ServerCard> server;
        try {
            // An unreadable vCard is handled like a group card: left on the server.
            server = readServerCard(vcard);
        } catch (const DavError &) {
            server.reset();
        }
        if (!server || server->group) {
            // Not a card: left on the server, and not fetched again until it
            // changes.
            Pairing left = pairing ? *pairing : Pairing{0, QString(), key, QString(), QString()};
            // Recording the ETag makes bringChanges skip this href until its ETag changes.
            left.etag = etag;
            m_tables.putPairing(left);
            m_batch.done();
            return;
        }
        // Not yet paired, or recorded only as a resource left on the server (id 0).
        if (!pairing || pairing->id == 0) {
            if (m_first) {
                if (const std::optional<LocalCard> local = matchUnpaired(*server)) {
                    pairFirst(*local, *server, key, etag, vcard);
                    return;
                }
                // Upload's first sync records server-only cards with id 0 and does not add them to
                // this file.
                if (m_mode == FirstSync::Upload) {
                    m_tables.putPairing({0, QString(), key, etag, QString()});
                    m_batch.done();
                    return;
                }
            }
            addCard(*server, key, etag, vcard);
            ++m_report.received;
            return;
        }
        const Pairing paired = *pairing;
        const std::optional<LocalCard> local = m_tables.card(paired.id);
        // The paired card was removed from this file for good, but the server changed it, so it is
        // added again as a new card.
        if (!local) {
            // Removed here for good, changed there: it comes back.
            m_tables.removePairing(paired);
            addCard(*server, key, etag, vcard);
            ++m_report.received;
            return;
        }
        // Changed here means the hash moved since pairing or the card was deleted here. If it did
        // not change here, or already matches the server, the server's version is applied. If both
        // sides changed, it is a conflict: a card deleted here but changed there comes back live,
        // and the deleted version is kept as a copy.
        const bool changedHere = local->hash != paired.hash || !local->live;
        if (!changedHere || sameContent(*local, *server)) {
            const bool same = sameContent(*local, *server);
            apply(paired.id, *server, key, etag, vcard);
            m_report.received += same ? 0 : 1;
            return;
        }
        keepConflict(*local, *server, key, etag, vcard);
    }

    // A card removed on the server: marked deleted here.
    void serverRemoved(const QString &key)
    {
        const Pairing *pairing = byHref(key);
        // A write whose outcome is unknown is sent again.
        if (!pairing || pairing->etag.isEmpty())
            return;
        // The pairing is dropped, and a live local card is marked deleted and counted. The stored
        // vCard is cleared, and a bare pairing keeps the id and UID so a later upload of the card
        // reuses the UID.
        const Pairing removed = *pairing;
        m_tables.removePairing(removed);
        if (removed.id != 0) {
            const std::optional<LocalCard> local = m_tables.card(removed.id);
            if (local && local->live) {
                m_tables.markDeleted(removed.id);
                ++m_report.deletedHere;
            }
            m_tables.putVCard(removed.id, QByteArray());
            m_tables.putPairing({removed.id, removed.uid, QString(), QString(), QString()});
        }
        m_batch.done();
    }

    void bringChanges(const Listing &listing)
    {
        loadPairings();
        std::vector<QString> removed;
        // For a full listing, every paired href with a known ETag that the server no longer lists
        // counts as removed. Hrefs with an empty ETag are spared, as in serverRemoved.
        if (listing.full) {
            for (const Pairing &pairing : m_pairings)
                if (!pairing.href.isEmpty() && !pairing.etag.isEmpty() &&
                    !listing.changed.count(pairing.href))
                    removed.push_back(pairing.href);
        } else {
            removed.assign(listing.removed.begin(), listing.removed.end());
        }
        // Only hrefs unknown here or with a different ETag are fetched. For example, a full
        // listing of 5000 cards of which 3 changed fetches 3.
        std::vector<QUrl> changed;
        for (const auto &[key, change] : listing.changed) {
            const Pairing *pairing = byHref(key);
            if (!pairing || pairing->etag != change.second)
                changed.push_back(change.first);
        }
        m_total += qint64(changed.size());
        // The unpaired index is needed only on a first sync that has something to fetch.
        if (m_first && !changed.empty())
            loadUnpaired();
        m_batch.begin();
        for (const QString &key : removed)
            serverRemoved(key);
        m_batch.commit();
        // A card that the fetch no longer finds is handled like a removal on the server.
        fetch(
            changed,
            [this](const QString &key, const QUrl &, const QString &etag, const QByteArray &vcard) {
                serverCard(key, etag, vcard);
            },
            [this](const QString &key) { serverRemoved(key); });
    }

    QUrl urlOf(const QString &key) const
    {
        // The key is a decoded path. It replaces the book URL's path and keeps its scheme, host
        // and port.
        QUrl url = m_account.book;
        url.setPath(key, QUrl::DecodedMode);
        return url;
    }

    // This file's changes, as writes to the server.
    std::vector<Write> plannedWrites()
    {
        loadPairings();
        std::vector<Write> writes;
        std::set<long long> seen;
        m_batch.begin();
        m_tables.forEachCard([&](const LocalCard &local) {
            seen.insert(local.id);
            const Pairing *pairing = byId(local.id);
            // A card deleted here is removed there only if it is paired with an href.
            if (!local.live) {
                if (pairing && !pairing->href.isEmpty())
                    writes.push_back(
                        {Write::Kind::Remove, *pairing, urlOf(pairing->href), {}, QString()});
                return;
            }
            if (!pairing || pairing->href.isEmpty()) {
                // Download's first sync pairs local-only cards with their current hash. Later
                // syncs therefore upload such a card only once it has been edited.
                if (pairing && !m_first && pairing->hash == local.hash)
                    return;
                const QString uid = pairing && !pairing->uid.isEmpty() ? pairing->uid : newUid();
                // Download's first sync sends nothing up; it only records the UID and hash.
                if (m_first && m_mode == FirstSync::Download) {
                    m_tables.putPairing({local.id, uid, QString(), QString(), local.hash});
                    m_batch.done();
                    return;
                }
                // The new resource is the UID plus ".vcf" inside the book. For example, UID abc
                // gives book/abc.vcf.
                const QString key =
                    resourceKey(m_account.book.resolved(QUrl(uid + QStringLiteral(".vcf"))));
                Write write{Write::Kind::Add,
                            {local.id, uid, key, QString(), local.hash},
                            urlOf(key),
                            {},
                            quotedName(local.card)};
                write.vcard = newVCard(local.card, uid, m_tables.picture(local.id), local.groups);
                writes.push_back(std::move(write));
                return;
            }
            // An href without an ETag is an earlier send whose outcome is unknown. It is sent
            // again as an Add to the same href.
            if (pairing->etag.isEmpty()) {
                Write write{
                    Write::Kind::Add, *pairing, urlOf(pairing->href), {}, quotedName(local.card)};
                write.pairing.hash = local.hash;
                write.vcard =
                    newVCard(local.card, pairing->uid, m_tables.picture(local.id), local.groups);
                writes.push_back(std::move(write));
                return;
            }
            if (pairing->hash == local.hash)
                return;
            // changedVCard edits the server's stored text, keeping properties this program does
            // not set. Without stored text a new vCard is built.
            const QByteArray served = m_tables.vcard(local.id);
            Write write{
                Write::Kind::Change, *pairing, urlOf(pairing->href), {}, quotedName(local.card)};
            write.pairing.hash = local.hash;
            write.vcard =
                served.isEmpty()
                    ? newVCard(local.card, pairing->uid, m_tables.picture(local.id), local.groups)
                    : changedVCard(served, local.card, m_tables.picture(local.id), local.groups);
            // If the change leaves the vCard exactly as served, the new hash is stored and nothing
            // is sent.
            if (write.vcard == served) {
                m_tables.putPairing(write.pairing);
                m_batch.done();
                return;
            }
            writes.push_back(std::move(write));
        });
        // A pairing whose card is no longer in the file at all becomes a removal there.
        for (const Pairing &pairing : m_pairings)
            if (pairing.id != 0 && !seen.count(pairing.id) && !pairing.href.isEmpty())
                writes.push_back(
                    {Write::Kind::Remove, pairing, urlOf(pairing.href), {}, QString()});
        // Each new card is paired before it is sent: a sync broken off after
        // the server took it finds it there, instead of sending it twice.
        for (const Write &write : writes)
            if (write.kind == Write::Kind::Add && write.pairing.etag.isEmpty()) {
                m_tables.putPairing(write.pairing);
                m_batch.done();
            }
        m_batch.commit();
        return writes;
    }

    // The token after this sync's own writes, when the server lists nothing
    // else since token: the next sync then need not list them again. Else
    // token, and the next sync sorts them out.
    QString ownChangesOnly(const QString &token)
    {
        if (token.isEmpty())
            return token;
        // Asks again from the pre-write token. Every change reported must match the ETag stored
        // here, which means this sync wrote or fetched it.
        const std::optional<Listing> since = syncCollection(token);
        if (!since)
            return token;
        // Reloaded because sending rewrote the pairings.
        loadPairings();
        for (const auto &[key, change] : since->changed) {
            const Pairing *pairing = byHref(key);
            if (!pairing || pairing->etag != change.second)
                return token;
        }
        // A card removed there that is still paired here was not removed by
        // this sync.
        for (const QString &key : since->removed)
            if (byHref(key))
                return token;
        return since->token;
    }

    // Sends this file's changes; false when there were none.
    bool sendChanges()
    {
        const std::vector<Write> writes = plannedWrites();
        m_total += qint64(writes.size());
        std::vector<DavRequest> requests;
        requests.reserve(writes.size());
        for (const Write &write : writes) {
            // If-None-Match: * keeps an Add from overwriting an existing resource. If-Match makes
            // a card changed there meanwhile come back as 412 instead of being overwritten.
            DavRequest request{
                write.kind == Write::Kind::Remove ? "DELETE" : "PUT", write.url, write.vcard, {}};
            if (write.kind != Write::Kind::Remove)
                request.headers.append(qMakePair(QByteArray("Content-Type"), vcardType));
            if (write.kind == Write::Kind::Add)
                request.headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
            else if (!write.pairing.etag.isEmpty())
                request.headers.append(
                    qMakePair(QByteArray("If-Match"), write.pairing.etag.toUtf8()));
            requests.push_back(std::move(request));
        }
        // Written, but the server gave no ETag (it stored the vCard
        // otherwise than sent); refused with 412 (changed there).
        std::vector<std::size_t> unknown;
        std::vector<std::size_t> conflicting;
        std::optional<DavError> failure;
        m_batch.begin();
        // At most parallelWrites (6) requests are in flight at once. Only the first refusal is
        // kept, and it is thrown after both settle passes, so the writes that succeeded are
        // recorded first.
        m_client.sendAll(requests, parallelWrites, [&](std::size_t i, const DavResponse &response) {
            ++m_done;
            const Write &write = writes[i];
            const int status = response.status;
            if (write.kind == Write::Kind::Remove) {
                if (status == 412) {
                    conflicting.push_back(i);
                } else if ((status >= 200 && status < 300) || status == 404 || status == 410) {
                    m_tables.removePairing(write.pairing);
                    m_tables.putVCard(write.pairing.id, QByteArray());
                    if (m_tables.card(write.pairing.id))
                        m_tables.putPairing(
                            {write.pairing.id, write.pairing.uid, QString(), QString(), QString()});
                    m_report.deletedThere += status == 404 || status == 410 ? 0 : 1;
                    m_batch.done();
                } else if (!failure) {
                    failure = refused(status, QStringLiteral("删除名片“%1”").arg(write.name));
                }
                stopIfCancelled();
                return;
            }
            if (status == 412) {
                conflicting.push_back(i);
            } else if (status >= 200 && status < 300) {
                ++m_report.sent;
                Pairing pairing = write.pairing;
                // The ETag from the response. When empty, the write is read back by settle.
                pairing.etag = QString::fromUtf8(response.etag);
                if (pairing.etag.isEmpty())
                    unknown.push_back(i);
                m_tables.putPairing(pairing);
                m_tables.putVCard(pairing.id, write.vcard);
                m_batch.done();
            } else if (!failure) {
                failure = refused(status, QStringLiteral("保存名片“%1”").arg(write.name));
            }
            stopIfCancelled();
        });
        m_batch.commit();
        // Writes with an unknown outcome are settled first, then 412 conflicts.
        settle(writes, unknown, false);
        settle(writes, conflicting, true);
        if (failure)
            throw *failure;
        // True whenever any write was planned, including ones answered with 412.
        return !writes.empty();
    }

    // Reads back the cards of writes whose outcome needs the server's
    // version: written without an ETag (refused: false), or refused with 412.
    void settle(const std::vector<Write> &writes, const std::vector<std::size_t> &which,
                bool refused)
    {
        if (which.empty())
            return;
        std::vector<QUrl> urls;
        QHash<QString, std::size_t> byKey;
        // byKey maps each write's href to its index in writes, for the fetch callbacks below.
        for (const std::size_t i : which) {
            urls.push_back(writes[i].url);
            byKey.insert(writes[i].pairing.href, i);
        }
        m_total += qint64(urls.size());
        fetch(
            urls,
            [&](const QString &key, const QUrl &, const QString &etag, const QByteArray &vcard) {
                const Write &write = writes[byKey.value(key)];
                Pairing pairing = write.pairing;
                pairing.etag = etag;
                // Unknown outcome: the server's text and ETag become what later changes build on.
                if (!refused) {
                    // The server's own way of writing the card is what later
                    // changes go into.
                    m_tables.putVCard(pairing.id, vcard);
                    m_tables.putPairing(pairing);
                    m_batch.done();
                    return;
                }
                std::optional<ServerCard> server;
                try {
                    server = readServerCard(vcard);
                } catch (const DavError &) {
                    // A conflicting card whose server text is unreadable is left as it is.
                    return;
                }
                const std::optional<LocalCard> local = m_tables.card(pairing.id);
                if (!local)
                    return;
                // If the contents already agree, only the vCard and pairing are updated. Otherwise
                // keepConflict applies the server's version and keeps the local one as a deleted
                // copy.
                if (sameContent(*local, *server)) {
                    m_tables.putVCard(pairing.id, vcard);
                    m_tables.putPairing({pairing.id, pairing.uid, key, etag, local->hash});
                    m_batch.done();
                    return;
                }
                keepConflict(*local, *server, key, etag, vcard);
            },
            [&](const QString &key) {
                const Write &write = writes[byKey.value(key)];
                // A change or a removal refused because the card is gone
                // there: it is deleted here too.
                if (!refused || write.kind == Write::Kind::Add)
                    return;
                // Only a refused Change marks the card deleted here; a refused Remove was already
                // deleted here. A surviving card keeps its UID in a bare pairing.
                m_tables.removePairing(write.pairing);
                if (m_tables.card(write.pairing.id)) {
                    if (write.kind == Write::Kind::Change) {
                        m_tables.markDeleted(write.pairing.id);
                        ++m_report.deletedHere;
                    }
                    m_tables.putPairing(
                        {write.pairing.id, write.pairing.uid, QString(), QString(), QString()});
                }
                m_tables.putVCard(write.pairing.id, QByteArray());
                m_batch.done();
            });
    }

    const QString m_path;
    SyncAccount m_account;
    const FirstSync m_mode;
    // A reference to the caller's callback, which outlives the Sync because syncCards keeps it for
    // the whole call.
    const cardfile::Progress &m_progress;
    dataset::Connection m_store;
    DavClient m_client;
    SyncTables m_tables;
    Batch m_batch;
    // The address book's path (as resourceKey() gives it) and its address.
    QString m_bookKey;
    QString m_bookName;
    BookState m_state;
    // True until this book has completed a sync with this file.
    bool m_first = false;
    SyncReport m_report;
    qint64 m_done = 0;
    // Grows as each phase finds work, so the total is not known at the start and can rise during
    // the sync.
    qint64 m_total = 0;

    // The stored pairings. byHref and byId index this vector, and loadPairings rebuilds all three
    // together.
    std::vector<Pairing> m_pairings;
    QHash<QString, std::size_t> m_byHref;
    QHash<long long, std::size_t> m_byId;
    // Filled only on a first sync, for matchUnpaired.
    QHash<QString, long long> m_unpairedByUid;
    std::multimap<std::string, long long> m_unpairedByKey;
    // Local ids already matched to a server card during this sync.
    std::set<long long> m_taken;
};

} // namespace

SyncReport syncCards(const QString &cardFilePath, const SyncAccount &account, FirstSync first,
                     const cardfile::Progress &progress)
{
    // Runs one sync on a temporary Sync. DavError, cancellation and store errors pass to the
    // caller.
    return Sync(cardFilePath, account, first, progress).run();
}

std::optional<LastSync> lastSync(const QString &cardFilePath)
{
    // Reads the stored state read-only, without contacting the server. Without a state, the file
    // has never synced with any book.
    dataset::Connection store;
    cardfile::openCardFile(store, cardFilePath, cardfile::Access::ReadOnly);
    std::optional<BookState> state;
    try {
        state = SyncTables(store).book();
    } catch (const dataset::DataSetError &) {
        // A card file that never synced has no table CardSyncBook.
        return std::nullopt;
    }
    if (!state)
        return std::nullopt;
    // lastSync is a null QDateTime until a sync has completed.
    return LastSync{state->book,    state->paired ? state->lastSync : QDateTime(),
                    state->sent,    state->received,
                    state->deleted, state->conflicts};
}

} // namespace carddav
