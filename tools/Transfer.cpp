/*
 * Helpers for the import and export commands: opening a card file and checking that it has the
 * card table, listing the card columns for SQL, and writing text to stderr unchanged.
 */
#include "Transfer.h"

#include "CardTable.h"
#include "Connection.h"
#include "Report.h"
#include "Statement.h"

#include <cstdio>

namespace tools {

void openCardFile(dataset::Connection &connection, const QString &path)
{
    // Opens the file first, with false as the third argument, and only then checks its shape.
    openCardFile(connection, path, false);
    // WHERE 0 returns no rows, so only preparing the statement matters: preparing it fails when
    // table Dept or any card column is missing.
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM Dept WHERE 0").arg(cardColumnList()).toUtf8();
    const dataset::Statement probe(connection.handle(), sql,
                                   QStringLiteral("'%1' is not a card file").arg(path));
}

QString cardColumnList()
{
    // The columns keep the order of store::cardColumns(), so a SELECT of this list returns them in
    // that order.
    QStringList names;
    for (const dataset::FieldDef &column : store::cardColumns())
        names.append(column.fieldName);
    return names.join(QLatin1Char(','));
}

void printErrorText(const QString &text)
{
    // No line end or program name is added; the caller's text must carry its own.
    std::fputs(text.toUtf8().constData(), stderr);
}

} // namespace tools
