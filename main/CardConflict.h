#pragma once

namespace dataset {
class PgError;
class Query;
class RowConflictError;
} // namespace dataset

// Tells the user that a save found the card changed or deleted by a colleague
// since it was read, and offers to show the colleague's version beside the
// values typed, which stay in the window to be saved again or cancelled.
void showCardConflict(const dataset::RowConflictError &conflict, const dataset::Query &query);

// Tells the user that a save on a server failed otherwise (cancelled, the
// connection ended or given up, the server refused it): nothing was written,
// or, when the connection ended during the commit, it is not known whether it
// was; the typed values stay in the window.
void showSaveFailure(const dataset::PgError &failure);
