/*
 * Purges cards from a card file. It opens the file read-write and, inside one transaction, deletes
 * the row of each requested key unless that card is live. If every key was removed, it also
 * deletes the cards' group memberships and commits. If any key is refused, it returns the refused
 * list without committing, so nothing is written.
 */
#include "Purge.h"

#include "CardGroups.h"
#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "StoreStatement.h"

namespace cardfile {

PurgeResult purgeCards(const QString &path, const std::set<long long> &ids)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadWrite);
    return usingCardFile(connection, path, [&] {
        PurgeResult result;
        dataset::StoreTransaction transaction(connection);
        dataset::StoreStatement remove(
            connection,
            QStringLiteral("delete from Dept where ID = ? and (Del is null or Del <> ?)"));
        int purged = 0;
        for (const long long id : ids) {
            remove.bind(1, id);
            remove.bindText(2, store::liveFlag);
            remove.step();
            remove.reset();
            // ID is the key, so each delete changes one row or none; a key with no row, or whose
            // Del equals liveFlag, changes none and is refused.
            if (remove.changes() == 1)
                ++purged;
            else
                result.refused.push_back(id);
        }
        // An early return rolls the transaction back.
        if (!result.refused.empty())
            return result;
        // The cards leave their groups with them.
        if (hasCardGroupTable(connection)) {
            dataset::StoreStatement leave(connection,
                                          QStringLiteral("delete from CardGroup where ID = ?"));
            for (const long long id : ids) {
                leave.bind(1, id);
                leave.step();
                leave.reset();
            }
        }
        transaction.commit();
        result.purged = purged;
        return result;
    });
}

} // namespace cardfile
