#include "ReportRows.h"

namespace tools {

ReportRows::ReportRows(const QStringList &header) : m_columns(int(header.size()))
{
    for (const QString &title : header)
        add(title.toStdString());
}

void ReportRows::add(std::string_view cell)
{
    m_text.append(cell);
    m_ends.push_back(m_text.size());
}

std::string_view ReportRows::cell(std::size_t row, int column) const
{
    const std::size_t at = row * std::size_t(m_columns) + std::size_t(column);
    const std::size_t begin = at == 0 ? 0 : m_ends[at - 1];
    return std::string_view(m_text).substr(begin, m_ends[at] - begin);
}

} // namespace tools
