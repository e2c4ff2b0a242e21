#pragma once

#include "TextArena.h"

#include <string_view>
#include <vector>

namespace cardfile {

// Rows of as many UTF-8 text cells each, such as the listed columns of many
// cards, kept in an arena, so that a list of a million cards costs no
// allocation per cell. A NULL value is an empty cell.
class CardRows
{
public:
    explicit CardRows(int columns) : m_columns(columns) {}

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

    // The bytes of all cells.
    std::size_t textBytes() const { return m_textBytes; }
    int columnCount() const { return m_columns; }
    std::size_t rowCount() const { return m_cells.size() / std::size_t(m_columns); }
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

} // namespace cardfile
