#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// Each measurement runs this many times; its median counts.
constexpr int runs = 5;

// Makes bench-count.mdb at path with writeBenchCards if it is missing.
void ensureBenchFile(int count, const QString &path);

// A value of /proc/self/status in KiB, such as VmHWM; -1 when it is missing.
long statusKiB(const std::string &key);

double msSince(std::chrono::steady_clock::time_point start);

// Milliseconds of processor time on a CPU-time clock, such as
// CLOCK_THREAD_CPUTIME_ID or CLOCK_PROCESS_CPUTIME_ID.
double cpuMs(clockid_t clock);
double median(std::vector<double> values);
double mib(double bytes);

// Steps the statement and reads every column of every row as text, as any
// reader of the rows must; returns the rows read.
int floorLoad(sqlite3 *db, const QString &statement);

// The longest time between two turns of the event loop while it runs: a
// timer that fires as often as it can notes the gaps between its calls.
class StallWatch
{
public:
    StallWatch();
    void start();
    // The longest gap, up to now included, in milliseconds.
    double stop();

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// The floor of the stalls: the longest gap of the event loop while it waits
// for a second with nothing to do, as busy as the machine is, beside a
// thread that keeps a core busy as the work of an import or export does.
double idleStall(StallWatch &watch);

} // namespace bench
