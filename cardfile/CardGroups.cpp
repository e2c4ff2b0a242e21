/*
 * Keeps card groups in table CardGroup on a local file or on a server, and lets callers read and
 * change them. Each function that takes a path opens its own connection and hands it on.
 * readingGroups opens read-only and reports failures through usingCardFile; writingGroups opens
 * read-write and calls the connection-taking version, which wraps its work in writing: refuse a
 * damaged or read-only store, begin a transaction, make the table if needed, run, commit.
 * Statements over many keys go through forKeys: once per key on a file, once per block of keys on
 * a server, with KeyRun hooks for binding, rows and progress. Names are trimmed, checked and
 * compared case-folded; a lookup tries the exact spelling first.
 */
#include "CardGroups.h"

#include "CardStore.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Error.h"
#include "OpenCardFile.h"
#include "PgConnection.h"
#include "StoreStatement.h"
#include "TeamCardTable.h"

#include <algorithm>
#include <functional>

namespace cardfile {

namespace {

// How many keys one statement takes on a server, as an array: a round trip
// per block instead of per key.
constexpr std::size_t serverBlock = 10000;

// One folding rule serves both sameGroupName and byName, so the names that compare equal also sort
// together.
QString folded(const QString &name)
{
    return name.toCaseFolded();
}

bool byName(const QString &a, const QString &b)
{
    const QString foldedA = folded(a);
    const QString foldedB = folded(b);
    // Names that fold equal are then ordered by their exact code units, so the order stays strict
    // and repeatable: "abc" and "ABC" fold equal, and "ABC" sorts first because 'A' (0x41) is less
    // than 'a' (0x61).
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

// A block of keys as a server's array literal.
QString keyArray(const std::vector<long long> &ids, std::size_t from, std::size_t to)
{
    // The range [from, to) is half-open: ids {7, 9, 12} with from 0 and to 2 give "{7,9}", and
    // from == to gives "{}".
    QString array = QStringLiteral("{");
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            array += QLatin1Char(',');
        array += QString::number(ids[i]);
    }
    return array + QLatin1Char('}');
}

// A statement run over many keys: on a file once per key (fileSql), on a
// server once per block of keys (serverSql, where the key is an array written
// "?::bigint[]"). The key is parameter keyParameter in both; bind binds the
// others before each run, row reads each row, and ran follows each run with
// how many keys have been run.
struct KeyRun
{
    QString fileSql;
    QString serverSql;
    // Writers set this to 2 because their group name takes parameter 1.
    int keyParameter = 1;
    // Each hook defaults to doing nothing, so a caller sets only the ones it needs.
    std::function<void(dataset::StoreStatement &)> bind = [](dataset::StoreStatement &) {};
    std::function<void(dataset::StoreStatement &)> row = [](dataset::StoreStatement &) {};
    std::function<void(dataset::StoreStatement &, std::size_t done)> ran =
        [](dataset::StoreStatement &, std::size_t) {};
};

// With no keys, no statement is made and no hook is called. On a file, one statement is reused for
// every key. On a server, a new statement is made for each block, and ran gets the count of keys
// done so far: 25000 keys run as blocks ending at 10000, 20000 and 25000, and report those three
// numbers.
void forKeys(dataset::Connection &connection, const std::vector<long long> &ids, const KeyRun &run)
{
    if (!connection.isServer()) {
        dataset::StoreStatement statement(connection, run.fileSql);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            statement.bind(run.keyParameter, ids[i]);
            run.bind(statement);
            while (statement.step())
                run.row(statement);
            // ran comes before reset, while the statement still holds this run's results, which
            // the writers read through changes().
            run.ran(statement, i + 1);
            // reset lets the same prepared statement take the next key's bindings and be stepped
            // again.
            statement.reset();
        }
        return;
    }
    for (std::size_t from = 0; from < ids.size(); from += serverBlock) {
        const std::size_t to = std::min(ids.size(), from + serverBlock);
        dataset::StoreStatement statement(connection, run.serverSql);
        // The block is bound as text, and the SQL casts it to bigint[].
        statement.bindText(run.keyParameter, keyArray(ids, from, to));
        run.bind(statement);
        while (statement.step())
            run.row(statement);
        run.ran(statement, to);
    }
}

// A write refused before it begins, with the connection's reason.
void requireWritable(dataset::Connection &connection)
{
    // Damage is checked before read-only, so a store that is both reports the damage.
    if (connection.Damaged())
        throw connection.damagedError();
    if (connection.FileReadOnly())
        throw connection.readOnlyError();
}

// The groups' names as their rows spell them, by name.
QStringList namesOfGroups(dataset::Connection &connection)
{
    // Each name has its group row and one row per membership, hence DISTINCT. The names are sorted
    // here with byName because the SQL does no case-folded ordering.
    QStringList names;
    dataset::StoreStatement select(connection,
                                   QStringLiteral("SELECT DISTINCT Name FROM CardGroup"));
    while (select.step())
        names.append(select.text(0));
    std::sort(names.begin(), names.end(), byName);
    return names;
}

// The name as the group's row spells it, found without regard to letter
// case; empty when there is no such group. The group of exactly that name
// comes first.
QString findGroup(dataset::Connection &connection, const QString &name)
{
    // The exact test looks at every row with that name. The fallback scans only group rows (ID
    // NULL), folding each name with Qt in C++, and returns the first match in the order the query
    // gives its rows.
    dataset::StoreStatement exact(connection,
                                  QStringLiteral("SELECT 1 FROM CardGroup WHERE Name = ? LIMIT 1"));
    exact.bindText(1, name);
    if (exact.step())
        return name;
    dataset::StoreStatement declared(connection,
                                     QStringLiteral("SELECT Name FROM CardGroup WHERE ID IS NULL"));
    while (declared.step())
        if (sameGroupName(declared.text(0), name))
            return declared.text(0);
    return QString();
}

// Unlike findGroup, this matches only the exact spelling, so the callers that use it (renameGroup,
// removeFromGroups) need the name as the group's row spells it.
bool groupExists(dataset::Connection &connection, const QString &name)
{
    dataset::StoreStatement exact(connection,
                                  QStringLiteral("SELECT 1 FROM CardGroup WHERE Name = ? LIMIT 1"));
    exact.bindText(1, name);
    return exact.step();
}

// Runs a write on the card file: refused on a damaged or read-only one, in
// one transaction, a statement's failure worded as the file's.
template <typename Work> auto writing(dataset::Connection &connection, Work work)
{
    // The steps run in order: check writable, begin the transaction, make the table, work, commit.
    // Commit is reached only if work returns, so a throw from work leaves nothing committed.
    // Because the table is made inside the transaction, a file gets it only when a write commits.
    return usingCardFile(connection, connection.databasePath(), [&] {
        requireWritable(connection);
        dataset::StoreTransaction transaction(connection);
        makeCardGroupTable(connection);
        auto result = work();
        transaction.commit();
        return result;
    });
}

template <typename Work> auto readingGroups(const QString &path, Work work)
{
    dataset::Connection connection;
    // The connection opens before usingCardFile takes over, so a failure to open surfaces as the
    // connection's own error.
    openCardTable(connection, path, Access::ReadOnly);
    return usingCardFile(connection, path, [&] { return work(connection); });
}

template <typename Work> auto writingGroups(const QString &path, Work work)
{
    dataset::Connection connection;
    openCardTable(connection, path, Access::ReadWrite);
    // There is no usingCardFile here, because each connection-taking writer runs its work through
    // writing, which applies it.
    return work(connection);
}

} // namespace

QString keptGroupName(const QString &typed)
{
    // Qt's trimmed removes all whitespace at both ends, including tabs and line breaks.
    return typed.trimmed();
}

void checkGroupName(const QString &name)
{
    if (name.isEmpty())
        throw Error(Error::Kind::GroupNameEmpty, QString());
    // Length is counted in code points: 32 characters from outside the Basic Multilingual Plane
    // are 64 UTF-16 units but count as 32, which is allowed.
    const qsizetype length = name.toUcs4().size();
    if (length > maxGroupNameLength) {
        Error error(Error::Kind::GroupNameTooLong, QString(), name);
        error.number = length;
        throw error;
    }
    // The loop walks UTF-16 units, so each unit is tested for ";" and for the control category.
    for (const QChar c : name) {
        if (c == u';')
            throw Error(Error::Kind::GroupNameCharacter, QString(), QStringLiteral(";"));
        // The reason is the code as four upper-case hex digits: 0x1b gives "U+001B".
        if (c.category() == QChar::Other_Control)
            throw Error(Error::Kind::GroupNameCharacter, QString(),
                        QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
    }
}

bool sameGroupName(const QString &a, const QString &b)
{
    return folded(a) == folded(b);
}

QString groupCardsStatement()
{
    // The appended text begins with "and", so it continues the condition of store::baseStatement.
    // The group's name is bound as $1.
    return store::baseStatement +
           QStringLiteral(" and ID in (select ID from CardGroup where Name = $1) order by ID");
}

bool hasCardGroupTable(dataset::Connection &connection)
{
    if (connection.isServer()) {
        // to_regclass gives NULL when there is no relation of that name, so no row means no table.
        dataset::StoreStatement table(
            connection, QStringLiteral("SELECT 1 WHERE to_regclass('cardgroup') IS NOT NULL"));
        return table.step();
    }
    // lower(name) lets a table whose name is spelled in any letter case count.
    dataset::StoreStatement table(
        connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                   "lower(name) = 'cardgroup'"));
    return table.step();
}

void makeCardGroupTable(dataset::Connection &connection)
{
    // On a server, the table is made by store::makeCardGroupTable.
    if (connection.isServer()) {
        store::makeCardGroupTable(*connection.server());
        return;
    }
    // ID is the key of the card in table Dept, or NULL in the row that keeps
    // the group. The first index finds a group's cards and keeps each
    // membership once, the second a card's groups.
    for (const char *make :
         {"CREATE TABLE IF NOT EXISTS CardGroup (ID INTEGER, Name TEXT NOT NULL)",
          "CREATE UNIQUE INDEX IF NOT EXISTS CardGroupMember ON CardGroup (Name, ID)",
          "CREATE INDEX IF NOT EXISTS CardGroupCard ON CardGroup (ID)"}) {
        // IF NOT EXISTS makes repeat calls harmless; writing calls this on every write. In SQLite,
        // NULL IDs are distinct in a unique index, so group rows are not deduplicated by
        // CardGroupMember, and ensureGroup looks a name up before inserting.
        dataset::StoreStatement statement(connection, QString::fromLatin1(make));
        statement.step();
    }
}

namespace {

// The group's live cards, on an open connection.
qint64 countGroupCards(dataset::Connection &connection, const QString &name)
{
    // The join leaves out the group row, whose ID is NULL, and any membership whose card has no
    // Dept row. The Del test keeps only live cards.
    dataset::StoreStatement count(
        connection, QStringLiteral("SELECT count(*) FROM CardGroup g JOIN Dept d ON d.ID = g.ID "
                                   "WHERE g.Name = ? AND d.Del = ?"));
    count.bindText(1, name);
    count.bindText(2, store::liveFlag);
    return count.step() ? count.integer(0) : 0;
}

} // namespace

GroupList listGroups(const QString &path)
{
    return readingGroups(path, [](dataset::Connection &connection) {
        GroupList list;
        dataset::StoreStatement live(connection,
                                     QStringLiteral("SELECT count(*) FROM Dept WHERE Del = ?"));
        live.bindText(1, store::liveFlag);
        // liveCards is filled even when the file has no group table.
        if (live.step())
            list.liveCards = live.integer(0);
        // A file without the table returns the live count with an empty group list.
        if (!hasCardGroupTable(connection))
            return list;
        // A statement per group: on a file each holds the read lock only for
        // as long as it counts one group, so that a save waits no longer.
        for (const QString &name : namesOfGroups(connection))
            list.groups.push_back({name, countGroupCards(connection, name)});
        return list;
    });
}

QStringList groupNames(const QString &path)
{
    return readingGroups(path, [](dataset::Connection &connection) {
        return hasCardGroupTable(connection) ? namesOfGroups(connection) : QStringList();
    });
}

qint64 groupCardCount(const QString &path, const QString &name)
{
    return readingGroups(path, [&](dataset::Connection &connection) {
        return hasCardGroupTable(connection) ? countGroupCards(connection, name) : 0;
    });
}

std::vector<long long> groupCardIds(const QString &path, const QString &name)
{
    return readingGroups(path, [&](dataset::Connection &connection) {
        std::vector<long long> ids;
        if (!hasCardGroupTable(connection))
            return ids;
        // The Del test keeps only live cards, and ORDER BY ID gives key order.
        dataset::StoreStatement cards(
            connection, QStringLiteral("SELECT ID FROM Dept WHERE Del = ? AND ID IN "
                                       "(SELECT ID FROM CardGroup WHERE Name = ?) ORDER BY ID"));
        cards.bindText(1, store::liveFlag);
        cards.bindText(2, name);
        cards.forEachRow([&] { ids.push_back(cards.integer(0)); });
        return ids;
    });
}

std::map<long long, QStringList> groupsOfCards(const QString &path,
                                               const std::vector<long long> &ids)
{
    return readingGroups(path, [&](dataset::Connection &connection) {
        std::map<long long, QStringList> groups;
        if (!hasCardGroupTable(connection))
            return groups;
        KeyRun run;
        // The join on Dept drops keys that have no card row but does not test Del. A group row
        // never matches, since its ID is NULL.
        run.fileSql = QStringLiteral("SELECT g.ID, g.Name FROM CardGroup g JOIN Dept d ON d.ID = "
                                     "g.ID WHERE g.ID = ?");
        run.serverSql = QStringLiteral("SELECT g.ID, g.Name FROM CardGroup g JOIN Dept d ON d.ID "
                                       "= g.ID WHERE g.ID = ANY(?::bigint[])");
        run.row = [&](dataset::StoreStatement &row) { groups[row.integer(0)].append(row.text(1)); };
        forKeys(connection, ids, run);
        // Each card's names come back in row order and are sorted here by byName.
        for (auto &[id, names] : groups)
            std::sort(names.begin(), names.end(), byName);
        return groups;
    });
}

QStringList groupsOfCard(const QString &path, long long id)
{
    // operator[] on the returned map yields an empty list when the card is in no group.
    return groupsOfCards(path, {id})[id];
}

QStringList groupsHolding(const QString &path, const std::vector<long long> &ids,
                          const Progress &progress)
{
    return readingGroups(path, [&](dataset::Connection &connection) {
        // On a file, each key's names arrive separately; on a server, DISTINCT works only within
        // one block. contains removes repeats across keys and blocks.
        QStringList names;
        if (!hasCardGroupTable(connection))
            return names;
        ProgressMeter meter(progress, qint64(ids.size()));
        KeyRun run;
        run.fileSql = QStringLiteral("SELECT Name FROM CardGroup WHERE ID = ?");
        run.serverSql =
            QStringLiteral("SELECT DISTINCT Name FROM CardGroup WHERE ID = ANY(?::bigint[])");
        run.row = [&](dataset::StoreStatement &row) {
            const QString name = row.text(0);
            if (!names.contains(name))
                names.append(name);
        };
        // The meter moves once per key on a file and once per block on a server.
        run.ran = [&](dataset::StoreStatement &, std::size_t done) { meter.set(qint64(done)); };
        forKeys(connection, ids, run);
        std::sort(names.begin(), names.end(), byName);
        return names;
    });
}

QString existingGroupName(const QString &path, const QString &name)
{
    return readingGroups(path, [&](dataset::Connection &connection) {
        // The name is trimmed but not checked, so an invalid name simply finds nothing.
        return hasCardGroupTable(connection) ? findGroup(connection, keptGroupName(name))
                                             : QString();
    });
}

QString ensureGroup(dataset::Connection &connection, const QString &name)
{
    // The name is checked before the lookup, so a bad name throws even when a group of that
    // spelling exists.
    const QString kept = keptGroupName(name);
    checkGroupName(kept);
    const QString existing = findGroup(connection, kept);
    if (!existing.isEmpty())
        return existing;
    // Only the group row, with a NULL ID, is inserted; memberships are added separately.
    dataset::StoreStatement insert(connection,
                                   QStringLiteral("INSERT INTO CardGroup (ID, Name) VALUES "
                                                  "(NULL, ?)"));
    insert.bindText(1, kept);
    insert.step();
    // Callers get the row's spelling back, either the existing one or the kept one, so memberships
    // written with it match exactly.
    return kept;
}

void addMemberships(dataset::Connection &connection,
                    const std::vector<std::pair<long long, QString>> &memberships,
                    const Progress &progress)
{
    ProgressMeter meter(progress, qint64(memberships.size()));
    // On a file, INSERT OR IGNORE skips a (Name, ID) pair already there, through the unique index.
    if (!connection.isServer()) {
        dataset::StoreStatement insert(
            connection, QStringLiteral("INSERT OR IGNORE INTO CardGroup (ID, Name) VALUES (?, ?)"));
        qint64 done = 0;
        for (const auto &[id, name] : memberships) {
            insert.bind(1, id);
            insert.bindText(2, name);
            insert.step();
            insert.reset();
            meter.set(++done);
        }
        return;
    }
    // On a server, memberships are grouped by name, so each statement binds one name and a block
    // of keys. std::map orders the names by QString's operator<.
    std::map<QString, std::vector<long long>> byGroup;
    for (const auto &[id, name] : memberships)
        byGroup[name].push_back(id);
    qint64 done = 0;
    for (const auto &[name, ids] : byGroup) {
        for (std::size_t from = 0; from < ids.size(); from += serverBlock) {
            const std::size_t to = std::min(ids.size(), from + serverBlock);
            dataset::StoreStatement insert(
                connection, QStringLiteral("INSERT INTO CardGroup (ID, Name) SELECT "
                                           "unnest(?::bigint[]), ?::text ON CONFLICT DO NOTHING"));
            insert.bindText(1, keyArray(ids, from, to));
            insert.bindText(2, name);
            insert.step();
            // Progress counts memberships: a block of 10000 keys moves the meter by 10000.
            done += qint64(to - from);
            meter.set(done);
        }
    }
}

QString createGroup(dataset::Connection &connection, const QString &name)
{
    const QString kept = keptGroupName(name);
    // A bad name throws before any transaction begins.
    checkGroupName(kept);
    return writing(connection, [&] {
        const QString existing = findGroup(connection, kept);
        // This exact-or-folded lookup makes "Clients" refuse a new "clients". ensureGroup repeats
        // the lookup, finds nothing, and inserts.
        if (!existing.isEmpty())
            throw Error(Error::Kind::GroupExists, QString(), existing);
        return ensureGroup(connection, kept);
    });
}

QString createGroup(const QString &path, const QString &name)
{
    return writingGroups(path, [&](dataset::Connection &c) { return createGroup(c, name); });
}

QString renameGroup(dataset::Connection &connection, const QString &from, const QString &to)
{
    const QString kept = keptGroupName(to);
    // The new name is checked before the transaction; from is not checked, only required to exist.
    checkGroupName(kept);
    return writing(connection, [&] {
        if (!groupExists(connection, from))
            throw Error(Error::Kind::NoSuchGroup, QString(), from);
        const QString existing = findGroup(connection, kept);
        // A change of case alone passes: renaming "Clients" to "clients" finds "Clients" by
        // folding, which equals from.
        if (!existing.isEmpty() && existing != from)
            throw Error(Error::Kind::GroupExists, QString(), existing);
        // This updates every row with that exact name, so the group row and all its memberships
        // move together.
        dataset::StoreStatement rename(
            connection, QStringLiteral("UPDATE CardGroup SET Name = ? WHERE Name = ?"));
        rename.bindText(1, kept);
        rename.bindText(2, from);
        rename.step();
        return kept;
    });
}

QString renameGroup(const QString &path, const QString &from, const QString &to)
{
    return writingGroups(path, [&](dataset::Connection &c) { return renameGroup(c, from, to); });
}

qint64 deleteGroup(dataset::Connection &connection, const QString &name)
{
    return writing(connection, [&] {
        // Cards are counted before the delete, since the memberships are gone afterwards; only
        // live cards count.
        const qint64 cards = countGroupCards(connection, name);
        dataset::StoreStatement remove(connection,
                                       QStringLiteral("DELETE FROM CardGroup WHERE Name = ?"));
        remove.bindText(1, name);
        remove.step();
        // No row changed means no group of that exact name; the throw leaves the transaction
        // uncommitted.
        if (remove.changes() == 0)
            throw Error(Error::Kind::NoSuchGroup, QString(), name);
        return cards;
    });
}

qint64 deleteGroup(const QString &path, const QString &name)
{
    return writingGroups(path, [&](dataset::Connection &c) { return deleteGroup(c, name); });
}

qint64 addToGroups(dataset::Connection &connection, const QStringList &groups,
                   const std::vector<long long> &ids, const Progress &progress)
{
    // Every name is checked before the transaction, so one bad name refuses the whole call.
    for (const QString &group : groups)
        checkGroupName(keptGroupName(group));
    return writing(connection, [&] {
        // The meter's total is keys × groups: 3 groups of 100 keys give 300, and the 40th key of
        // the second group reports 100 + 40 = 140.
        ProgressMeter meter(progress, qint64(ids.size()) * groups.size());
        qint64 added = 0;
        qint64 before = 0;
        for (const QString &group : groups) {
            // The row's spelling is used for the memberships, whatever case was typed.
            const QString name = ensureGroup(connection, group);
            KeyRun run;
            // Selecting from Dept inserts nothing for a key with no card. An existing membership
            // is ignored, so changes() counts only new rows.
            run.fileSql = QStringLiteral("INSERT OR IGNORE INTO CardGroup (ID, Name) SELECT ID, ? "
                                         "FROM Dept WHERE ID = ?");
            run.serverSql = QStringLiteral("INSERT INTO CardGroup (ID, Name) SELECT ID, ?::text "
                                           "FROM Dept WHERE ID = ANY(?::bigint[]) ON CONFLICT DO "
                                           "NOTHING");
            run.keyParameter = 2;
            run.bind = [&](dataset::StoreStatement &statement) { statement.bindText(1, name); };
            run.ran = [&](dataset::StoreStatement &statement, std::size_t done) {
                added += statement.changes();
                meter.set(before + qint64(done));
            };
            forKeys(connection, ids, run);
            before += qint64(ids.size());
        }
        return added;
    });
}

qint64 addToGroups(const QString &path, const QStringList &groups,
                   const std::vector<long long> &ids, const Progress &progress)
{
    return writingGroups(
        path, [&](dataset::Connection &c) { return addToGroups(c, groups, ids, progress); });
}

qint64 removeFromGroups(dataset::Connection &connection, const QStringList &groups,
                        const std::vector<long long> &ids, const Progress &progress)
{
    return writing(connection, [&] {
        ProgressMeter meter(progress, qint64(ids.size()) * groups.size());
        qint64 removed = 0;
        qint64 before = 0;
        // A missing group throws partway through, after earlier groups were handled; since nothing
        // is committed, none of those removals stay.
        for (const QString &group : groups) {
            if (!groupExists(connection, group))
                throw Error(Error::Kind::NoSuchGroup, QString(), group);
            KeyRun run;
            run.fileSql = QStringLiteral("DELETE FROM CardGroup WHERE Name = ? AND ID = ?");
            run.serverSql =
                QStringLiteral("DELETE FROM CardGroup WHERE Name = ? AND ID = ANY(?::bigint[])");
            run.keyParameter = 2;
            run.bind = [&](dataset::StoreStatement &statement) { statement.bindText(1, group); };
            run.ran = [&](dataset::StoreStatement &statement, std::size_t done) {
                removed += statement.changes();
                meter.set(before + qint64(done));
            };
            forKeys(connection, ids, run);
            before += qint64(ids.size());
        }
        return removed;
    });
}

qint64 removeFromGroups(const QString &path, const QStringList &groups,
                        const std::vector<long long> &ids, const Progress &progress)
{
    return writingGroups(
        path, [&](dataset::Connection &c) { return removeFromGroups(c, groups, ids, progress); });
}

} // namespace cardfile
