#include "Deleted.h"

#include "CardFile.h"
#include "CardStatement.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Report.h"

#include <QCommandLineParser>
#include <set>
#include <sqlite3.h>

namespace tools {

namespace {

const QString restoreSynopsis = QStringLiteral("restore FILE ID... | restore FILE --all");

ReportRows deletedCards(const QString &path)
{
    dataset::Connection connection;
    openCardFile(connection, path, true);
    CardStatement cards(
        connection.handle(), path,
        QStringLiteral("select ID, %1, Del from Dept where Del is null or Del <> '%2' "
                       "order by ID")
            .arg(QLatin1String(mainColumnsSql), store::liveFlag));
    ReportRows rows(QStringList{QStringLiteral("ID")} + mainColumnTitles() +
                    QStringList{QStringLiteral("Del")});
    while (cards.step())
        for (int column = 0; column < rows.columnCount(); ++column)
            rows.add(cards.utf8(column));
    return rows;
}

// Marks the cards live; returns the problems that stopped it, none when done.
QStringList restore(const QString &path, const std::set<long long> &ids, bool all, int &restored)
{
    dataset::Connection connection;
    openCardFile(connection, path, false);
    sqlite3 *db = connection.handle();
    execute(db, path, QStringLiteral("begin immediate"));
    try {
        QStringList problems;
        if (all) {
            CardStatement update(db, path,
                                 QStringLiteral("update Dept set Del = '%1' where Del = '%2'")
                                     .arg(store::liveFlag, store::deletedFlag));
            update.step();
            restored = sqlite3_changes(db);
        } else {
            CardStatement flag(db, path, QStringLiteral("select Del from Dept where ID = ?"));
            for (const long long id : ids) {
                flag.bind(1, id);
                if (!flag.step())
                    problems.append(QStringLiteral("no card has the ID %1").arg(id));
                else if (flag.text(0) == store::liveFlag)
                    problems.append(QStringLiteral("card %1 is already live").arg(id));
                flag.reset();
            }
            if (problems.isEmpty()) {
                CardStatement update(
                    db, path,
                    QStringLiteral("update Dept set Del = '%1' where ID = ?").arg(store::liveFlag));
                for (const long long id : ids) {
                    update.bind(1, id);
                    update.step();
                    update.reset();
                }
                restored = int(ids.size());
            }
        }
        execute(db, path,
                problems.isEmpty() ? QStringLiteral("commit") : QStringLiteral("rollback"));
        return problems;
    } catch (...) {
        try {
            execute(db, path, QStringLiteral("rollback"));
        } catch (const dataset::DataSetError &) {
            // Closing the connection rolls back all the same; the first error is the one to show.
        }
        throw;
    }
}

} // namespace

int runDeleted(const QStringList &arguments)
{
    QString file;
    ReportFormat format = ReportFormat::Table;
    if (!parseReportArguments(QStringLiteral("deleted"), arguments, file, format))
        return 2;
    return runReporting([&] {
        const ReportRows rows = deletedCards(file);
        if (format == ReportFormat::Csv)
            printOut(formatCsv(rows));
        else if (rows.rowCount() == 0)
            printOut(QStringLiteral("No deleted cards.\n"));
        else
            printOut(formatTable(rows));
        return 0;
    });
}

int runRestore(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption allOption(QStringLiteral("all"),
                                       QStringLiteral("Restore every card marked deleted."));
    parser.addOption(allOption);
    if (!parser.parse(QStringList{QStringLiteral("restore")} + arguments))
        return usageError(parser.errorText(), restoreSynopsis);
    QStringList values = parser.positionalArguments();
    const bool all = parser.isSet(allOption);
    if (values.isEmpty() || values.first().isEmpty())
        return usageError(QStringLiteral("restore needs a FILE"), restoreSynopsis);
    const QString file = values.takeFirst();
    if (all && !values.isEmpty())
        return usageError(QStringLiteral("restore takes either IDs or --all"), restoreSynopsis);
    if (!all && values.isEmpty())
        return usageError(QStringLiteral("restore needs an ID or --all"), restoreSynopsis);

    QStringList problems;
    std::set<long long> ids;
    for (const QString &value : values) {
        bool ok = false;
        const long long id = value.toLongLong(&ok);
        if (ok)
            ids.insert(id);
        else
            problems.append(QStringLiteral("'%1' is not a card ID").arg(value));
    }
    return runReporting([&] {
        int restored = 0;
        if (problems.isEmpty())
            problems = restore(file, ids, all, restored);
        if (!problems.isEmpty()) {
            for (const QString &problem : problems)
                printError(problem);
            printError(QStringLiteral("nothing was restored"));
            return 1;
        }
        printOut(QStringLiteral("Restored %1 %2.\n")
                     .arg(restored)
                     .arg(restored == 1 ? QStringLiteral("card") : QStringLiteral("cards")));
        return 0;
    });
}

} // namespace tools
