/*
 * Opens card files and servers through dataset::Connection and checks that they hold the card
 * table. openCardTable builds on openCardFile and probes Dept with a select of every card column
 * that returns no row. keyColumn and setTotalToLargestKey let a read in key order report its
 * progress.
 */
#include "OpenCardFile.h"

#include "Card.h"
#include "CardStore.h"
#include "Connection.h"
#include "PgError.h"
#include "Statement.h"
#include "StoreStatement.h"

#include <sqlite3.h>

namespace cardfile {

bool isServerPath(const QString &path)
{
    return store::isServerCardFile(path);
}

QString keyColumn(const dataset::Connection &connection)
{
    return connection.isServer() ? QStringLiteral("ID") : QStringLiteral("rowid");
}

void setTotalToLargestKey(dataset::Connection &connection, ProgressMeter &meter)
{
    try {
        dataset::StoreStatement last(
            connection, QStringLiteral("SELECT max(%1) FROM Dept").arg(keyColumn(connection)));
        if (last.step())
            meter.setTotal(last.integer(0));
    } catch (const dataset::DataSetError &) {
        // On a file the error is swallowed: the meter keeps its earlier total, and the read that
        // follows reports the damage.
        if (connection.isServer())
            throw;
    }
}

void openCardFile(dataset::Connection &connection, const QString &path, Access access)
{
    connection.ConnectionString = store::connectionString(path);
    connection.ReadOnly = access == Access::ReadOnly;
    connection.CheckedElsewhere = access == Access::ReadWriteChecked;
    connection.Open();
}

void openCardTable(dataset::Connection &connection, const QString &path, Access access)
{
    openCardFile(connection, path, access);
    const QString sql = QStringLiteral("SELECT %1 FROM Dept WHERE 1 = 0")
                            .arg(cardColumnNames().join(QLatin1Char(',')));
    if (connection.isServer()) {
        try {
            dataset::StoreStatement probe(connection, sql);
            probe.step();
        } catch (const dataset::PgError &error) {
            // Only a refused statement means a missing table or column; a lost connection or a
            // denied role passes on as it is.
            if (error.kind() != dataset::PgError::Kind::Statement)
                throw;
            throw Error(Error::Kind::NotACardFile, connection.databasePath(), error.message());
        }
        return;
    }
    // On a file, preparing is enough: SQLite resolves the table and every column when it prepares,
    // so no step runs.
    const dataset::Statement probe(connection.handle(), sql.toUtf8(),
                                   dataset::Statement::NoThrow());
    if (probe.prepareResult() != SQLITE_OK)
        throw Error(Error::Kind::NotACardFile, path,
                    QString::fromUtf8(sqlite3_errmsg(connection.handle())));
}

} // namespace cardfile
