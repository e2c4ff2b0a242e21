#include "Purge.h"

#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "Statement.h"
#include "Transaction.h"

#include <sqlite3.h>

namespace cardfile {

PurgeResult purgeCards(const QString &path, const std::set<long long> &ids)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    sqlite3 *db = connection.handle();
    return usingCardFile(path, [&] {
        PurgeResult result;
        dataset::Transaction transaction(db, dataset::Transaction::Lock::Immediate);
        dataset::Statement remove(db, QStringLiteral("delete from Dept where ID = ? and "
                                                     "(Del is null or Del <> '%1')")
                                          .arg(store::liveFlag)
                                          .toUtf8());
        int purged = 0;
        for (const long long id : ids) {
            remove.bind(1, id);
            remove.step();
            remove.reset();
            if (sqlite3_changes(db) == 1)
                ++purged;
            else
                result.refused.push_back(id);
        }
        // An early return rolls the transaction back.
        if (!result.refused.empty())
            return result;
        transaction.commit();
        result.purged = purged;
        return result;
    });
}

} // namespace cardfile
