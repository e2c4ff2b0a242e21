/*
 * Computes the cell that a grid navigation key leads to. The row is clamped into the list once at
 * the end, while each case keeps the column in range itself.
 */
#include "GridKeys.h"

#include <algorithm>

namespace widgets {

GridCell gridKeyMove(GridKey key, bool control, GridCell from, int rows, int columns, int page)
{
    int row = from.row;
    int column = from.column;
    switch (key) {
    case GridKey::Up:
        --row;
        break;
    case GridKey::Down:
        ++row;
        break;
    case GridKey::PageUp:
        // Overshoot is left to the final clamp: with 100 rows and a page of 20, PageDown from row
        // 90 gives 110, which is clamped to 99.
        row -= page;
        break;
    case GridKey::PageDown:
        row += page;
        break;
    case GridKey::Home:
        column = 0;
        if (control)
            row = 0;
        break;
    case GridKey::End:
        column = columns - 1;
        if (control)
            row = rows - 1;
        break;
    case GridKey::Left:
        column = std::max(0, column - 1);
        break;
    case GridKey::Right:
        column = std::min(columns - 1, column + 1);
        break;
    case GridKey::BackTab:
        if (column > 0) {
            --column;
        } else {
            row = row > 0 ? row - 1 : rows - 1;
            column = columns - 1;
        }
        break;
    case GridKey::Tab:
        if (column < columns - 1) {
            ++column;
        } else {
            // Tab past the last column of the last row wraps to the first cell, row 0 and column
            // 0.
            row = row < rows - 1 ? row + 1 : 0;
            column = 0;
        }
        break;
    }
    // Only the row is clamped here; Up, Down and the page keys keep the column of from.
    return {std::clamp(row, 0, rows - 1), column};
}

} // namespace widgets
