#pragma once

#include "Duplicates.h"
#include "Table.h"

#include <QByteArray>
#include <QString>

namespace tools {

// The report of namecards-db duplicates: each card of each group of
// cardfile::findDuplicates on a row, the group's number first, then the card's
// key and listed columns; as a table or as CSV. splitRows as findDuplicates
// takes it.
QByteArray duplicateReport(const QString &path, ReportFormat format,
                           int splitRows = dataset::splitMinimumRows);

} // namespace tools
