#include "Deleted.h"

#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "Statement.h"
#include "Transaction.h"

#include <sqlite3.h>

namespace cardfile {

CardRows deletedCards(const QString &path)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadOnly);
    return usingCardFile(path, [&] {
        dataset::Statement cards(
            connection.handle(),
            QStringLiteral("select %1, Del from Dept where Del is null or Del <> '%2' "
                           "order by ID")
                .arg(listedColumnsSql(), store::liveFlag)
                .toUtf8());
        CardRows rows(2 + int(std::size(listedColumns)));
        while (cards.step())
            for (int column = 0; column < rows.columnCount(); ++column)
                rows.add(cards.utf8(column));
        return rows;
    });
}

RestoreResult restoreCards(const QString &path, const std::set<long long> &ids)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    sqlite3 *db = connection.handle();
    return usingCardFile(path, [&] {
        RestoreResult result;
        dataset::Transaction transaction(db, dataset::Transaction::Lock::Immediate);
        dataset::Statement flag(db, QByteArrayLiteral("select Del from Dept where ID = ?"));
        for (const long long id : ids) {
            flag.bind(1, id);
            if (!flag.step())
                result.problems.push_back({RestoreProblem::Kind::NoSuchCard, id});
            else if (flag.text(0) == store::liveFlag)
                result.problems.push_back({RestoreProblem::Kind::AlreadyLive, id});
            flag.reset();
        }
        if (!result.problems.empty())
            return result;
        dataset::Statement update(db, QStringLiteral("update Dept set Del = '%1' where ID = ?")
                                          .arg(store::liveFlag)
                                          .toUtf8());
        for (const long long id : ids) {
            update.bind(1, id);
            update.step();
            update.reset();
        }
        transaction.commit();
        result.restored = int(ids.size());
        return result;
    });
}

int restoreAllCards(const QString &path)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    sqlite3 *db = connection.handle();
    return usingCardFile(path, [&] {
        dataset::Transaction transaction(db, dataset::Transaction::Lock::Immediate);
        dataset::Statement update(db, QStringLiteral("update Dept set Del = '%1' where Del = '%2'")
                                          .arg(store::liveFlag, store::deletedFlag)
                                          .toUtf8());
        update.step();
        const int restored = sqlite3_changes(db);
        transaction.commit();
        return restored;
    });
}

} // namespace cardfile
