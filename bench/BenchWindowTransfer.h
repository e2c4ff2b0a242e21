#pragma once

#include <QString>

namespace bench {

// namecards-bench import-window --cards N: imports bench-N.csv into an empty
// card file through the main window's import window (its preview, then 导入)
// against `namecards-db import` of the same file, and records the longest
// stall of the window's event loop meanwhile. Returns the exit status.
int importWindowBench(int count, const QString &cardFile);

// namecards-bench export-window --cards N: exports the live cards of
// bench-N.mdb to CSV through the export window against `namecards-db export`,
// with the longest stall of the event loop.
int exportWindowBench(int count, const QString &cardFile);

} // namespace bench
