/*
 * The header fixes the column count, and its titles become the cells of row 0.
 */
#include "ReportRows.h"

namespace tools {

ReportRows::ReportRows(const QStringList &header) : m_columns(int(header.size()))
{
    for (const QString &title : header)
        add(title.toStdString());
}

} // namespace tools
