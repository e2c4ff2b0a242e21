#pragma once

#include <QString>

namespace bench {

// Times the find as the user types over the live cards of a card file of
// count cards (made at benchFile if missing), against SQLite's LIKE over the
// fourteen fields in the same run, and the longest stall of an event loop
// while the finds run on a worker. Prints the figures, the last lines read
// by tools.
int find(int count, const QString &benchFile);

// Times the pinyin sort of those cards by each field: the first sort (by
// 姓名, with everything it sets up) and the later ones.
int sort(int count, const QString &benchFile);

} // namespace bench
