#pragma once

#include <QString>
#include <string>
#include <vector>

namespace bench {

// An import or export of a whole file is long: fewer runs than the others.
constexpr int transferRuns = 3;

struct ChildRun
{
    double ms = 0;
    double cpuMs = 0;
    long peakKiB = 0;
};

// Runs a program with its standard output sent to outputPath (or discarded)
// and returns its wall time, processor time and peak resident memory; throws
// when it fails.
ChildRun runChild(const std::vector<std::string> &argv, const std::string &outputPath = {});
// The namecards-db beside this program.
std::string tool();
// A path as the system takes it.
std::string local(const QString &path);
// bench-limit.csv beside the card file: its first limit cards as CSV with the
// table's column names as header, made by the sqlite3 shell if missing.
QString makeCsv(const QString &cardFile, int limit);
// An empty card file in folder, made anew.
QString emptyCardFile(const QString &folder);

// namecards-bench import --cards N: times `namecards-db import` of a CSV file
// of N cards into an empty card file against the sqlite3 shell's own
// `.import` of the same file into the same table, and reports the peak memory
// of both for N and for N/10 cards. Returns the exit status.
int importBench(int count, const QString &cardFile);

// namecards-bench export --cards N: times `namecards-db export` of the live
// cards to CSV against the sqlite3 shell writing the same rows as CSV.
int exportBench(int count, const QString &cardFile);

} // namespace bench
