/*
 * Collects the keys that a window's list statement yields. It wraps that statement as a derived
 * table, adds the deleted cards through a union when asked, and runs the query read-only on the
 * card file.
 */
#include "ListedCards.h"

#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "StoreStatement.h"

namespace cardfile {

std::vector<long long> listedKeys(const QString &path, const QString &statement,
                                  const QStringList &parameters, bool withDeleted)
{
    dataset::Connection connection;
    openCardTable(connection, path, Access::ReadOnly);
    // A derived table needs a name on a server.
    QString keys = QStringLiteral("select ID from (%1) listed").arg(statement);
    // The deletion flag takes the number after the statement's own parameters: with two parameters
    // it is $3. The union also drops a key that is both listed and deleted to a single row.
    const int flag = int(parameters.size()) + 1;
    if (withDeleted)
        keys += QStringLiteral(" union select ID from Dept where Del=$%1").arg(flag);
    return usingCardFile(connection, path, [&] {
        dataset::StoreStatement select(connection, keys);
        for (int i = 0; i < parameters.size(); ++i)
            select.bindText(i + 1, parameters[i]);
        if (withDeleted)
            select.bindText(flag, store::deletedFlag);
        std::vector<long long> ids;
        select.forEachRow([&] { ids.push_back(select.integer(0)); });
        return ids;
    });
}

} // namespace cardfile
