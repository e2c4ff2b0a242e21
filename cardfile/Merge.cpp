/*
 * Reads cards by key, counts their filled fields, picks the card of a group to keep, merges the
 * group into it and writes the merge. The data passes along: readCards and filledFieldCounts
 * supply the cards and counts, defaultKeptCard picks a position, and mergeCards builds the kept
 * card and lists the fields that need the user's choices. writeMerge then stores the result and
 * marks the other cards deleted. Each reader and the writer opens its own connection and runs
 * inside usingCardFile, so store errors come out as cardfile::Error.
 */
#include "Merge.h"

#include "CardGroups.h"
#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "StoreStatement.h"

#include <algorithm>
#include <optional>
#include <string>

namespace cardfile {

namespace {

// readCards puts result column c into field c, so these names must follow the Card's field order.
QString selectColumns()
{
    return cardColumnNames().join(QStringLiteral(", "));
}

} // namespace

std::vector<KeyedCard> readCards(const QString &path, const std::vector<long long> &ids)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadOnly);
    return usingCardFile(connection, path, [&] {
        // One read transaction takes the file's shared lock once, not for
        // every card; reading in key order walks the table's pages once.
        std::vector<std::size_t> order(ids.size());
        // These are the positions of ids sorted by key: for ids {30, 10, 20}, order becomes {1, 2,
        // 0}.
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&ids](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
        dataset::StoreStatement select(
            connection, QStringLiteral("select %1 from Dept where ID = ?").arg(selectColumns()));
        dataset::StoreTransaction reading(connection, dataset::StoreTransaction::Use::Reading);
        // Each result goes back to its key's own position, so the output keeps the caller's order
        // even though the reads follow key order. A key given twice is read twice and appears
        // twice.
        std::vector<std::optional<KeyedCard>> found(ids.size());
        for (const std::size_t i : order) {
            select.bind(1, ids[i]);
            // step() is false when no card has the key; that slot stays empty and is dropped
            // below.
            if (select.step()) {
                KeyedCard keyed{ids[i], Card(column::Count)};
                for (int c = 0; c < column::Count; ++c)
                    if (!select.isNull(c))
                        keyed.card[std::size_t(c)] = select.text(c);
                found[i] = std::move(keyed);
            }
            // The statement is reset before the next bind so that it can run again.
            select.reset();
        }
        std::vector<KeyedCard> cards;
        cards.reserve(ids.size());
        for (std::optional<KeyedCard> &card : found)
            if (card)
                cards.push_back(std::move(*card));
        return cards;
    });
}

// An unset value, an empty one or one of spaces only is not filled; " a " is filled.
bool filled(const CardValue &value)
{
    return value && std::any_of(value->begin(), value->end(), [](QChar c) { return c != u' '; });
}

std::vector<int> filledFieldCounts(const QString &path, const std::vector<long long> &ids,
                                   const Progress &progress)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadOnly);
    return usingCardFile(connection, path, [&] {
        // The same rule as filled(): a value other than NULL with something
        // other than spaces.
        QStringList terms;
        // Each term adds 1 for a column whose trimmed text is not empty; a NULL fails the
        // comparison and adds 0. Del is left out.
        for (int c = 0; c < column::Count; ++c)
            if (c != column::Del)
                terms.append(QStringLiteral("(case when trim(%1) <> '' then 1 else 0 end)")
                                 .arg(columnName(c)));
        std::vector<int> counts(ids.size(), 0);
        // With no keys there is nothing to bound the range with, and order.front() would not
        // exist.
        if (ids.empty())
            return counts;
        // Many keys are read as one walk over the table between the least
        // and the greatest of them, in key order, rather than a search of
        // the table per key.
        std::vector<std::size_t> order(ids.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&ids](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
        dataset::StoreStatement select(
            connection,
            QStringLiteral("select ID, %1 from Dept where ID between ? and ? order by ID")
                .arg(terms.join(QStringLiteral(" + "))));
        // Cards between the least and greatest key that were not asked for are read too, and
        // skipped below.
        select.bind(1, ids[order.front()]);
        select.bind(2, ids[order.back()]);
        ProgressMeter meter(progress, qint64(ids.size()));
        std::size_t next = 0;
        select.forEachRow([&] {
            const long long id = select.integer(0);
            // This walks two ascending lists together. Wanted keys below this row's ID have no
            // card and keep 0, and every position holding this ID gets the row's count. For
            // example, with wanted {10, 12, 12} and rows 10, 11, 12, row 11 matches nothing and
            // both 12s get their count.
            while (next < order.size() && ids[order[next]] < id)
                ++next;
            while (next < order.size() && ids[order[next]] == id)
                counts[order[next++]] = int(select.integer(1));
            // Progress counts wanted keys passed so far, not rows; set() may throw Cancelled from
            // inside the row loop.
            meter.set(qint64(next));
        });
        return counts;
    });
}

// For ids {40, 15, 22} with counts {5, 7, 7}, 15 beats 40 on count, and 22 ties with it but has
// the higher key, so 1 is returned. filled must be at least as long as ids.
std::size_t defaultKeptCard(const std::vector<long long> &ids, const std::vector<int> &filled)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (filled[i] > filled[best] || (filled[i] == filled[best] && ids[i] < ids[best]))
            best = i;
    return best;
}

MergeResult mergeCards(const std::vector<KeyedCard> &cards, std::size_t keep,
                       const std::map<int, std::size_t> &choices)
{
    // Starts from the kept card, Del included, which nothing below changes; keep must be a valid
    // position.
    MergeResult result{cards[keep].card, {}};
    for (int c = 0; c < column::Count; ++c) {
        if (c == column::Del)
            continue;
        const auto field = std::size_t(c);
        // These are the distinct filled values of this field over all cards, compared exactly:
        // "Smith" and "Smith " count as two.
        QStringList values;
        for (const KeyedCard &keyed : cards)
            if (filled(keyed.card[field]) && !values.contains(*keyed.card[field]))
                values.append(*keyed.card[field]);
        // A field is listed as differing even when a choice settles it, so the list does not
        // depend on choices.
        if (values.size() > 1)
            result.differing.push_back(c);
        const auto choice = choices.find(c);
        if (choice != choices.end()) {
            // A choice copies that card's value as it stands, even an unfilled one.
            result.card[field] = cards[choice->second].card[field];
            continue;
        }
        if (filled(result.card[field]))
            continue;
        // If the kept card's field is blank and the cards hold "", "Oslo" and "Bergen" in that
        // order, the field takes "Oslo".
        for (const KeyedCard &keyed : cards)
            if (filled(keyed.card[field])) {
                result.card[field] = keyed.card[field];
                break;
            }
    }
    return result;
}

std::vector<long long> writeMerge(const QString &path, long long keptId, const Card &merged,
                                  const std::vector<long long> &others)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    return usingCardFile(connection, path, [&] {
        std::vector<long long> gone;
        dataset::StoreTransaction transaction(connection);
        QStringList assignments;
        for (int c = 0; c < column::Count; ++c)
            if (c != column::Del)
                assignments.append(columnName(c) + QStringLiteral(" = ?"));
        // Del = live makes the update miss a card deleted or removed meanwhile, which changes()
        // then reports.
        dataset::StoreStatement update(connection,
                                       QStringLiteral("update Dept set %1 where ID = ? and Del = ?")
                                           .arg(assignments.join(QStringLiteral(", "))));
        // Parameters follow the assignments' column order with Del skipped, so ID takes
        // column::Count and the live flag the one after it.
        int parameter = 1;
        for (int c = 0; c < column::Count; ++c) {
            if (c == column::Del)
                continue;
            const CardValue &value = merged[std::size_t(c)];
            if (value)
                update.bindText(parameter, *value);
            else
                update.bindNull(parameter);
            ++parameter;
        }
        update.bind(parameter, keptId);
        update.bindText(parameter + 1, store::liveFlag);
        update.step();
        // The kept key is reported, but the loop still checks the others so that every lost key is
        // listed.
        if (update.changes() != 1)
            gone.push_back(keptId);
        dataset::StoreStatement mark(
            connection, QStringLiteral("update Dept set Del = ? where ID = ? and Del = ?"));
        // Each card is marked only if still live. A key listed twice also lands in gone, because
        // its second update finds it deleted.
        for (const long long id : others) {
            mark.bindText(1, store::deletedFlag);
            mark.bind(2, id);
            mark.bindText(3, store::liveFlag);
            mark.step();
            mark.reset();
            if (mark.changes() != 1)
                gone.push_back(id);
        }
        // The kept card gets every group of the merged ones, which keep
        // theirs for a restore.
        if (gone.empty() && hasCardGroupTable(connection)) {
            makeCardGroupTable(connection);
            // Copies each merged card's group names to keptId; a row that would break a table
            // constraint is skipped rather than failing. On a server, the cast gives the key
            // parameter a type in the select list.
            dataset::StoreStatement join(
                connection,
                connection.isServer()
                    ? QStringLiteral("insert into CardGroup (ID, Name) select cast(? as bigint), "
                                     "Name from CardGroup where ID = ? on conflict do nothing")
                    : QStringLiteral("insert or ignore into CardGroup (ID, Name) select ?, Name "
                                     "from CardGroup where ID = ?"));
            for (const long long id : others) {
                join.bind(1, keptId);
                join.bind(2, id);
                join.step();
                join.reset();
            }
        }
        // Commit happens only when every key was found live, so a non-empty result leaves the file
        // unwritten.
        if (gone.empty())
            transaction.commit();
        return gone;
    });
}

} // namespace cardfile
