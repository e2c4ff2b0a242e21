// namecards-db deleted FILE [--format table|csv]

#include "Deleted.h"
#include "Commands.h"
#include "Table.h"

namespace tools {

int runDeleted(const Arguments &arguments)
{
    QString file;
    // parseListing fills in file and returns the chosen format.
    const ReportFormat format = parseListing("deleted", arguments.decoded, file);
    const cardfile::CardRows rows = cardfile::deletedCards(file);
    const QStringList header = QStringList{QStringLiteral("ID")} + listedColumnTitles() +
                               QStringList{QStringLiteral("Del")};
    // CSV always prints its header, even with no rows; the table form prints a sentence instead
    // when there is nothing to list.
    if (format == ReportFormat::Csv)
        printOut(formatCsv(header, rows));
    else if (rows.rowCount() == 0)
        printOut(QStringLiteral("No deleted cards.\n"));
    else
        printOut(formatTable(header, rows));
    return 0;
}

} // namespace tools
