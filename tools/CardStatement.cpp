#include "CardStatement.h"

#include "DataSetError.h"

#include <sqlite3.h>

namespace tools {

namespace {

QString failureContext(const QString &path)
{
    return path.isEmpty() ? QString() : QStringLiteral("Cannot use the card file '%1'").arg(path);
}

} // namespace

CardStatement::CardStatement(sqlite3 *db, const QString &path, const QString &sql)
    : dataset::Statement(db, sql.toUtf8(), failureContext(path))
{
}

void execute(sqlite3 *db, const QString &path, const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
        throw dataset::DataSetError(
            path.isEmpty() ? reason : failureContext(path) + QStringLiteral(": ") + reason);
    }
}

} // namespace tools
