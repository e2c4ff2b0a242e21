#pragma once

#include <QString>

namespace bench {

// namecards-bench groups --cards N: bench-N.mdb (made if missing) with 50
// groups and 2 N memberships, one group holding N/10 cards (made once as
// bench-N-groups.mdb), worked on through the program's windows offscreen on
// a copy: the group chosen in the 分组 window until its cards are listed with
// their number, against SQLite stepping the same statement alone; and Ctrl+A
// over every listed card with 删除选中的名片… until the list is empty,
// against one UPDATE marking the same cards deleted. Prints each run, the
// longest stall of the event loop during each, and the lines `group list
// ratio` and `bulk delete ratio`. Returns the exit status.
int groupsBench(int count, const QString &benchFile);

} // namespace bench
