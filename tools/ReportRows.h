#pragma once

#include "TextArena.h"

#include <QStringList>
#include <string_view>
#include <vector>

namespace tools {

// The rows of a report: a header, then rows of as many text cells, each cell
// UTF-8 text kept in an arena, so that a report of a million cards costs no
// allocation per cell.
class ReportRows
{
public:
    explicit ReportRows(const QStringList &header);

    // Appends a copy of the next cell; cells fill each row from left to right.
    void add(std::string_view cell)
    {
        m_cells.push_back(m_text.store(cell));
        m_textBytes += cell.size();
    }

    // Makes room for so many more rows.
    void reserve(std::size_t rows)
    {
        m_cells.reserve(m_cells.size() + rows * std::size_t(m_columns));
    }

    // The bytes of all cells, the header's included.
    std::size_t textBytes() const { return m_textBytes; }
    int columnCount() const { return m_columns; }
    // Rows after the header.
    std::size_t rowCount() const { return m_cells.size() / std::size_t(m_columns) - 1; }
    // Row 0 is the header.
    std::string_view cell(std::size_t row, int column) const
    {
        return m_cells[row * std::size_t(m_columns) + std::size_t(column)];
    }

private:
    int m_columns;
    TextArena m_text;
    std::vector<std::string_view> m_cells;
    std::size_t m_textBytes = 0;
};

} // namespace tools
