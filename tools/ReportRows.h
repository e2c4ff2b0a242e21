#pragma once

#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The rows of a report: a header, then rows of as many text cells, each cell
// UTF-8 text kept in one buffer, so that a report of a million cards costs no
// allocation per cell.
class ReportRows
{
public:
    explicit ReportRows(const QStringList &header);

    // Appends the next cell; cells fill each row from left to right.
    void add(std::string_view cell);

    int columnCount() const { return m_columns; }
    // Rows after the header.
    std::size_t rowCount() const { return m_ends.size() / std::size_t(m_columns) - 1; }
    // Row 0 is the header.
    std::string_view cell(std::size_t row, int column) const;

private:
    int m_columns;
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

} // namespace tools
