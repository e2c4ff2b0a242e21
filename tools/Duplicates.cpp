// namecards-db duplicates FILE [--format table|csv]

#include "Commands.h"
#include "DuplicateReport.h"

namespace tools {

int runDuplicates(const Arguments &arguments)
{
    QString file;
    const ReportFormat format = parseListing("duplicates", arguments.decoded, file);
    printOut(duplicateReport(file, format));
    return 0;
}

} // namespace tools
