#pragma once

#include <QString>

namespace bench {

// The load of the card list from a private PostgreSQL server holding the
// cards of cardFile (made as bench-count.mdb if missing), against libpq alone
// reading the same statement in the same run. Prints a line per way of
// reading and "load ratio:" last.
int pgLoad(int count, const QString &cardFile);

} // namespace bench
