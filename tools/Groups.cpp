// namecards-db groups FILE [--format table|csv]

#include "CardGroups.h"
#include "CardRows.h"
#include "Commands.h"
#include "Table.h"

namespace tools {

int runGroups(const Arguments &arguments)
{
    QString file;
    const ReportFormat format = parseListing("groups", arguments.decoded, file);
    const cardfile::GroupList list = cardfile::listGroups(file);
    // Each row has two cells, the group name and its card count, added in that order for each
    // group.
    cardfile::CardRows rows(2);
    for (const cardfile::GroupCount &group : list.groups) {
        // Group names are stored as UTF-8 bytes.
        rows.add(group.name.toStdString());
        rows.add(std::to_string(group.cards));
    }
    const QStringList header{QStringLiteral("Group"), QStringLiteral("Cards")};
    // CSV prints its header even when the file has no groups; the table form prints a sentence
    // instead.
    if (format == ReportFormat::Csv)
        printOut(formatCsv(header, rows));
    else if (rows.rowCount() == 0)
        printOut(QStringLiteral("No groups.\n"));
    else
        printOut(formatTable(header, rows));
    return 0;
}

} // namespace tools
