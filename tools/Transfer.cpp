#include "Transfer.h"

#include "CardStore.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"

#include <cstdio>
#include <sqlite3.h>

namespace tools {

void openCardFile(dataset::Connection &connection, const QString &path)
{
    connection.ConnectionString = store::connectionString(path);
    connection.Open();
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM Dept WHERE 0").arg(cardColumnList()).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(connection.handle(), sql.constData(), int(sql.size()), &stmt, nullptr);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        throw dataset::DataSetError(
            QStringLiteral("'%1' is not a card file: %2")
                .arg(path, QString::fromUtf8(sqlite3_errmsg(connection.handle()))));
}

QString cardColumnList()
{
    QStringList names;
    for (const dataset::FieldDef &column : store::cardColumns())
        names.append(column.fieldName);
    return names.join(QLatin1Char(','));
}

void printErrorText(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
}

} // namespace tools
