/*
 * Lists deleted cards, restores them and marks cards deleted, each on one connection opened on the
 * card file, with the work run through usingCardFile. Column Del holds store::liveFlag for a live
 * card. The list treats any other value or NULL as deleted, while restoreAllCards changes only
 * rows flagged exactly deletedFlag and marking only rows flagged liveFlag. Each write runs in one
 * StoreTransaction, committed only at its end.
 */
#include "Deleted.h"

#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "StoreStatement.h"

#include <algorithm>

namespace cardfile {

CardRows deletedCards(const QString &path)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadOnly);
    return usingCardFile(connection, path, [&] {
        // Selects the listed columns and Del, in key order. A NULL Del counts as deleted too.
        dataset::StoreStatement cards(
            connection, QStringLiteral("select %1, Del from Dept where Del is null or Del <> ? "
                                       "order by ID")
                            .arg(listedColumnsSql()));
        cards.bindText(1, store::liveFlag);
        // The column count must equal the number of columns the select yields, since each row adds
        // exactly that many values.
        CardRows rows(2 + int(std::size(listedColumns)));
        cards.forEachRow([&] {
            for (int column = 0; column < rows.columnCount(); ++column)
                rows.add(cards.utf8(column));
        });
        return rows;
    });
}

RestoreResult restoreCards(const QString &path, const std::set<long long> &ids)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    return usingCardFile(connection, path, [&] {
        RestoreResult result;
        dataset::StoreTransaction transaction(connection);
        dataset::StoreStatement flag(connection,
                                     QStringLiteral("select Del from Dept where ID = ?"));
        // Every id is checked before any is changed, and the set holds each id once.
        for (const long long id : ids) {
            flag.bind(1, id);
            if (!flag.step())
                result.problems.push_back({RestoreProblem::Kind::NoSuchCard, id});
            else if (flag.text(0) == store::liveFlag)
                result.problems.push_back({RestoreProblem::Kind::AlreadyLive, id});
            flag.reset();
        }
        // Any problem returns without writing, since the transaction is left uncommitted. Example:
        // ids {3, 8} with card 8 live gives AlreadyLive for 8 and restores neither card.
        if (!result.problems.empty())
            return result;
        dataset::StoreStatement update(connection,
                                       QStringLiteral("update Dept set Del = ? where ID = ?"));
        for (const long long id : ids) {
            update.bindText(1, store::liveFlag);
            update.bind(2, id);
            update.step();
            update.reset();
        }
        transaction.commit();
        // The count equals the set's size, because every id was found and not live.
        result.restored = int(ids.size());
        return result;
    });
}

int restoreAllCards(const QString &path)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    return usingCardFile(connection, path, [&] {
        dataset::StoreTransaction transaction(connection);
        dataset::StoreStatement update(connection,
                                       QStringLiteral("update Dept set Del = ? where Del = ?"));
        update.bindText(1, store::liveFlag);
        update.bindText(2, store::deletedFlag);
        update.step();
        const int restored = int(update.changes());
        transaction.commit();
        return restored;
    });
}

qint64 markCardsDeleted(dataset::Connection &connection, const std::vector<long long> &ids,
                        const Progress &progress)
{
    return usingCardFile(connection, connection.databasePath(), [&] {
        // Refused before the transaction starts, so a damaged or read-only file is never written.
        if (connection.Damaged())
            throw connection.damagedError();
        if (connection.FileReadOnly())
            throw connection.readOnlyError();
        // In key order the file's pages are written in the order they lie.
        std::vector<long long> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        ProgressMeter meter(progress, qint64(sorted.size()));
        dataset::StoreTransaction transaction(connection);
        qint64 marked = 0;
        if (connection.isServer()) {
            // A block of keys per statement, as an array: a round trip per
            // block.
            constexpr std::size_t block = 10000;
            for (std::size_t from = 0; from < sorted.size(); from += block) {
                const std::size_t to = std::min(sorted.size(), from + block);
                // Builds an array literal such as {4,7,9}, bound as text and cast to bigint[] by
                // the statement.
                QString keys = QStringLiteral("{");
                for (std::size_t i = from; i < to; ++i)
                    keys +=
                        (i > from ? QStringLiteral(",") : QString()) + QString::number(sorted[i]);
                keys += QLatin1Char('}');
                dataset::StoreStatement mark(
                    connection,
                    QStringLiteral(
                        "update Dept set Del = ? where ID = ANY(?::bigint[]) and Del = ?"));
                mark.bindText(1, store::deletedFlag);
                mark.bindText(2, keys);
                mark.bindText(3, store::liveFlag);
                mark.step();
                marked += mark.changes();
                meter.set(qint64(to));
            }
        } else {
            dataset::StoreStatement mark(
                connection, QStringLiteral("update Dept set Del = ? where ID = ? and Del = ?"));
            const QByteArray deleted = store::deletedFlag.toUtf8();
            const QByteArray live = store::liveFlag.toUtf8();
            qint64 done = 0;
            // A duplicate id changes nothing the second time, since its Del is no longer live, yet
            // it still advances the progress.
            for (const long long id : sorted) {
                mark.bindText(1,
                              std::string_view(deleted.constData(), std::size_t(deleted.size())));
                mark.bind(2, id);
                mark.bindText(3, std::string_view(live.constData(), std::size_t(live.size())));
                mark.step();
                marked += mark.changes();
                mark.reset();
                meter.set(++done);
            }
        }
        transaction.commit();
        return marked;
    });
}

qint64 markCardsDeleted(const QString &path, const std::vector<long long> &ids,
                        const Progress &progress)
{
    // Opens its own read-write connection, which closes when this call returns.
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    return markCardsDeleted(connection, ids, progress);
}

} // namespace cardfile
