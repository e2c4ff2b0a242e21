#pragma once

#include <QString>

namespace bench {

// namecards-bench print --cards N [--layout list|cards|labels]: times
// `namecards-db print` of the live cards of bench-N.mdb to a PDF against
// `namecards-db export` of the same cards to CSV (the same cards read, the
// same start-up), and measures in this process the memory that drawing the
// pages takes beyond the laid-out cards, for all the cards and for a tenth of
// them. Returns the exit status.
int printBench(int count, const QString &cardFile, const QString &layout);

} // namespace bench
