#pragma once

#include <QString>

namespace bench {

// Times what a user waits for over a card file of count cards (made at
// benchFile if missing): start-up, a search, "全部", saves, a deletion and a
// scroll, each through the program's own windows offscreen and each against
// SQLite alone doing the same work. Prints one line per action and the worst
// ratio last; throws std::runtime_error when an action does not do its work.
int actions(int count, const QString &benchFile);

} // namespace bench
