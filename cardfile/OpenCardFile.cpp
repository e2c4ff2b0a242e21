#include "OpenCardFile.h"

#include "Card.h"
#include "CardStore.h"
#include "Connection.h"
#include "Statement.h"

#include <sqlite3.h>

namespace cardfile {

void openCardFile(dataset::Connection &connection, const QString &path, Access access)
{
    connection.ConnectionString = store::connectionString(path);
    connection.ReadOnly = access == Access::ReadOnly;
    connection.Open();
}

void openCardTable(dataset::Connection &connection, const QString &path, Access access)
{
    openCardFile(connection, path, access);
    const QByteArray sql = QStringLiteral("SELECT %1 FROM Dept WHERE 0")
                               .arg(cardColumnNames().join(QLatin1Char(',')))
                               .toUtf8();
    const dataset::Statement probe(connection.handle(), sql, dataset::Statement::NoThrow());
    if (probe.prepareResult() != SQLITE_OK)
        throw Error(Error::Kind::NotACardFile, path,
                    QString::fromUtf8(sqlite3_errmsg(connection.handle())));
}

} // namespace cardfile
