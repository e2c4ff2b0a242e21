#pragma once

#include <QString>

namespace bench {

// Times 查找重复名片… over a card file of count cards (made at benchFile if
// missing): from the command to the groups window shown, through the main
// window offscreen, against the report of namecards-db duplicates built in
// the same run. Also prints the longest stall of the event loop meanwhile.
int duplicatesWindowBench(int count, const QString &benchFile);

} // namespace bench
