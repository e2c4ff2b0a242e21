#pragma once

#include <QString>

namespace bench {

// Times what a user waits for over a card file of count cards (made at
// benchFile if missing): start-up, a search, "全部", saves, a deletion and a
// scroll, each through the program's own windows offscreen and each against
// the store's own library alone doing the same work: SQLite on a copy of the
// file, or, with server, libpq on a private PostgreSQL server holding its
// cards. Prints one line per action and the worst ratio; on a server also the
// median time from a colleague's save to the card showing in the window's
// list. Throws std::runtime_error when an action does not do its work.
int actions(int count, const QString &benchFile, bool server);

} // namespace bench
