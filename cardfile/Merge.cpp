#include "Merge.h"

#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "Statement.h"
#include "Transaction.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace cardfile {

namespace {

QString selectColumns()
{
    return cardColumnNames().join(QStringLiteral(", "));
}

} // namespace

std::vector<KeyedCard> readCards(const QString &path, const std::vector<long long> &ids)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadOnly);
    return usingCardFile(path, [&] {
        // One read transaction takes the file's shared lock once, not for
        // every card; reading in key order walks the table's pages once.
        std::vector<std::size_t> order(ids.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&ids](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
        dataset::Statement select(
            connection.handle(),
            QStringLiteral("select %1 from Dept where ID = ?").arg(selectColumns()).toUtf8());
        dataset::Transaction reading(connection.handle());
        std::vector<std::optional<KeyedCard>> found(ids.size());
        for (const std::size_t i : order) {
            select.bind(1, ids[i]);
            if (select.step()) {
                KeyedCard keyed{ids[i], Card(column::Count)};
                for (int c = 0; c < column::Count; ++c)
                    if (sqlite3_column_type(select, c) != SQLITE_NULL)
                        keyed.card[std::size_t(c)] = select.text(c);
                found[i] = std::move(keyed);
            }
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

bool filled(const CardValue &value)
{
    return value && std::any_of(value->begin(), value->end(), [](QChar c) { return c != u' '; });
}

std::vector<int> filledFieldCounts(const QString &path, const std::vector<long long> &ids,
                                   const Progress &progress)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadOnly);
    return usingCardFile(path, [&] {
        // The same rule as filled(): a value other than NULL with something
        // other than spaces.
        QStringList terms;
        for (int c = 0; c < column::Count; ++c)
            if (c != column::Del)
                terms.append(QStringLiteral("coalesce(trim(%1) <> '', 0)").arg(columnName(c)));
        std::vector<int> counts(ids.size(), 0);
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
        dataset::Statement select(
            connection.handle(),
            QStringLiteral("select ID, %1 from Dept where ID between ? and ? order by ID")
                .arg(terms.join(QStringLiteral(" + ")))
                .toUtf8());
        select.bind(1, ids[order.front()]);
        select.bind(2, ids[order.back()]);
        ProgressMeter meter(progress, qint64(ids.size()));
        std::size_t next = 0;
        while (next < order.size() && select.step()) {
            const long long id = select.integer(0);
            while (next < order.size() && ids[order[next]] < id)
                ++next;
            while (next < order.size() && ids[order[next]] == id)
                counts[order[next++]] = int(select.integer(1));
            meter.set(qint64(next));
        }
        return counts;
    });
}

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
    MergeResult result{cards[keep].card, {}};
    for (int c = 0; c < column::Count; ++c) {
        if (c == column::Del)
            continue;
        const auto field = std::size_t(c);
        QStringList values;
        for (const KeyedCard &keyed : cards)
            if (filled(keyed.card[field]) && !values.contains(*keyed.card[field]))
                values.append(*keyed.card[field]);
        if (values.size() > 1)
            result.differing.push_back(c);
        const auto choice = choices.find(c);
        if (choice != choices.end()) {
            result.card[field] = cards[choice->second].card[field];
            continue;
        }
        if (filled(result.card[field]))
            continue;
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
    sqlite3 *db = connection.handle();
    return usingCardFile(path, [&] {
        std::vector<long long> gone;
        dataset::Transaction transaction(db, dataset::Transaction::Lock::Immediate);
        QStringList assignments;
        for (int c = 0; c < column::Count; ++c)
            if (c != column::Del)
                assignments.append(columnName(c) + QStringLiteral(" = ?"));
        const QString live = QStringLiteral("Del = '%1'").arg(store::liveFlag);
        dataset::Statement update(db, QStringLiteral("update Dept set %1 where ID = ? and %2")
                                          .arg(assignments.join(QStringLiteral(", ")), live)
                                          .toUtf8());
        // SQLite reads the bound texts in place: no reallocation may move them.
        std::vector<QByteArray> texts;
        texts.reserve(column::Count);
        int parameter = 1;
        for (int c = 0; c < column::Count; ++c) {
            if (c == column::Del)
                continue;
            const CardValue &value = merged[std::size_t(c)];
            if (value) {
                texts.push_back(value->toUtf8());
                update.bindText(parameter, texts.back().constData(), int(texts.back().size()));
            } else {
                update.bindNull(parameter);
            }
            ++parameter;
        }
        update.bind(parameter, keptId);
        update.step();
        if (sqlite3_changes(db) != 1)
            gone.push_back(keptId);
        dataset::Statement mark(db, QStringLiteral("update Dept set Del = '%1' where ID = ? and %2")
                                        .arg(store::deletedFlag, live)
                                        .toUtf8());
        for (const long long id : others) {
            mark.bind(1, id);
            mark.step();
            mark.reset();
            if (sqlite3_changes(db) != 1)
                gone.push_back(id);
        }
        if (gone.empty())
            transaction.commit();
        return gone;
    });
}

} // namespace cardfile
