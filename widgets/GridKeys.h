#pragma once

namespace widgets {

// The keys that move the current cell of a grid.
enum class GridKey
{
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Left,
    Right,
    Tab,
    BackTab
};

// A cell of a grid: its row in the whole list and its column in display order.
struct GridCell
{
    int row = 0;
    int column = 0;
};

// The cell that a key, with Ctrl held or not, leads to from the cell `from` in
// a list of `rows` rows shown `page` rows at a time, in `columns` columns (at
// least one row and one column). Up and Down move a row, PageUp and PageDown a
// page, Left and Right a column, each stopping at the list's edge; Home and End
// go to the first and last column of the row, with Ctrl to the first and last
// cell of the list. Tab and Shift+Tab run through the cells row by row and wrap
// around at the list's ends.
GridCell gridKeyMove(GridKey key, bool control, GridCell from, int rows, int columns, int page);

} // namespace widgets
