#pragma once

#include <QString>

namespace bench {

// namecards-bench import --cards N: times `namecards-db import` of a CSV file
// of N cards into an empty card file against the sqlite3 shell's own
// `.import` of the same file into the same table, and reports the peak memory
// of both for N and for N/10 cards. Returns the exit status.
int importBench(int count, const QString &cardFile);

// namecards-bench export --cards N: times `namecards-db export` of the live
// cards to CSV against the sqlite3 shell writing the same rows as CSV.
int exportBench(int count, const QString &cardFile);

} // namespace bench
