#pragma once

namespace dataset {
class Query;
class RowConflictError;
} // namespace dataset

// Tells the user that a save found the card changed or deleted by a colleague
// since it was read, and offers to show the colleague's version beside the
// values typed, which stay in the window to be saved again or cancelled.
void showCardConflict(const dataset::RowConflictError &conflict, const dataset::Query &query);
