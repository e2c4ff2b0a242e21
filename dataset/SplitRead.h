#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

namespace dataset {

class Statement;

// A statement that reads one table in rowid order, cut at rowids into ranges
// that two reading threads take in turn, the next unread one whenever a
// thread is free: a thread slowed by other programs then reads fewer ranges
// instead of holding up the read.
struct RowidSplit
{
    // The statement narrowed to "rowid between ? and ?" (its last parameters).
    QByteArray sql;
    // Range i holds the rowids from first[i] to first[i + 1] - 1; the first
    // and last ranges are open-ended.
    std::vector<long long> first;
    int ranges() const { return int(first.size()) - 1; }
};

// The fewest rowids a table spans for a read of it to be split: below it, one
// thread reads the table alone.
inline constexpr int splitMinimumRows = 20000;

// Splits a statement that reads one table in rowid order (one full scan, every
// column straight from the table) into range scans over equal parts of the
// table's rowids, when the table spans at least minimumRows rowids: the span
// stands in for the row count, which only a full count would give. Anything
// else, or any doubt, reads in one piece (no split).
std::optional<RowidSplit> splitByRowid(sqlite3 *db, QString sql, const QString &table,
                                       int minimumRows);

// Reads every range of split on this thread and a second one, each over a
// connection of its own to file, opened read-only and without SQLite's
// per-call locking: each is used by one thread only, and a scan of a large
// table makes tens of millions of calls. readRange(reader, range, stmt) gets
// the statement bound to the range (reader is 0 on this thread, 1 on the
// other), steps it to its end and returns false when that failed.
//
// True when every range was read. False when a range failed, or when neither
// thread could open the file: the caller then reads in one piece over its own
// connection, meets the same failure and reports it as any other read does.
// A thread that cannot open leaves its ranges to the other. An exception
// thrown by readRange is thrown here once both threads have stopped.
bool readSplit(const QByteArray &file, const RowidSplit &split,
               const std::function<bool(int reader, int range, const Statement &stmt)> &readRange);

} // namespace dataset
