#include "Merge.h"

#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "Statement.h"
#include "Transaction.h"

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
        dataset::Statement select(
            connection.handle(),
            QStringLiteral("select %1 from Dept where ID = ?").arg(selectColumns()).toUtf8());
        std::vector<KeyedCard> cards;
        for (const long long id : ids) {
            select.bind(1, id);
            if (select.step()) {
                KeyedCard keyed{id, Card(column::Count)};
                for (int c = 0; c < column::Count; ++c)
                    if (sqlite3_column_type(select, c) != SQLITE_NULL)
                        keyed.card[std::size_t(c)] = select.text(c);
                cards.push_back(std::move(keyed));
            }
            select.reset();
        }
        return cards;
    });
}

bool filled(const CardValue &value)
{
    return value && !value->trimmed().isEmpty();
}

std::size_t defaultKeptCard(const std::vector<KeyedCard> &cards)
{
    std::size_t best = 0;
    int bestFilled = -1;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        int count = 0;
        for (int c = 0; c < column::Count; ++c)
            if (c != column::Del && filled(cards[i].card[std::size_t(c)]))
                ++count;
        if (count > bestFilled || (count == bestFilled && cards[i].id < cards[best].id)) {
            best = i;
            bestFilled = count;
        }
    }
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
