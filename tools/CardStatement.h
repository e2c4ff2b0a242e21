#pragma once

#include "Statement.h"

#include <QByteArray>
#include <QString>

namespace tools {

// A statement on an open card file: a failure names the file and SQLite's
// reason, or gives SQLite's reason alone where no file name is given.
class CardStatement : public dataset::Statement
{
public:
    CardStatement(sqlite3 *db, const QString &path, const QString &sql);
    CardStatement(sqlite3 *db, const QByteArray &sql) : dataset::Statement(db, sql) {}
};

// Runs statements that return no rows, such as BEGIN or COMMIT.
void execute(sqlite3 *db, const QString &path, const QString &sql);

} // namespace tools
